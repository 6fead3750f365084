#include "codecs/bmp/Rle.h"

#include <algorithm>

namespace tarvello::rle {

namespace {

// Where the next pixel goes, and the writes that keep it inside the picture.
class Cursor {
 public:
  Cursor(std::vector<std::uint8_t>& pixels, int width, int height)
      : pixels_(pixels), width_(width), height_(height) {}

  bool rowsLeft() const { return y_ < height_; }

  // Stores one index and moves right; past the row's end the pixel is dropped, since
  // runs never wrap onto the next row.
  void put(std::uint8_t index) {
    if (x_ >= width_ || y_ >= height_) return;
    pixels_[static_cast<std::size_t>(y_) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x_)] = index;
    ++x_;
  }

  void endOfLine() {
    x_ = 0;
    ++y_;
  }

  // Moves right and up; 64-bit so that a large step cannot wrap back into the picture.
  // A step past the right edge stops at it rather than going on into the next row: runs
  // never wrap, so neither does a delta, and the rest of that row is dropped until the
  // next end of line. A step past the last row leaves nothing to write, which ends the
  // decoding. Landing exactly on the right edge is where every full row ends, and is no
  // reason to stop.
  void move(int dx, int dy) {
    std::int64_t x = std::int64_t{x_} + dx;
    std::int64_t y = std::int64_t{y_} + dy;
    x_ = static_cast<int>(std::min<std::int64_t>(x, width_));
    y_ = static_cast<int>(std::min<std::int64_t>(y, height_));
  }

 private:
  std::vector<std::uint8_t>& pixels_;
  int width_;
  int height_;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace

std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size, int width, int height,
                                 bool fourBits) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
  Cursor cursor(pixels, width, height);
  std::size_t p = 0;
  while (cursor.rowsLeft() && size - p >= 2) {
    std::uint8_t count = data[p];
    std::uint8_t value = data[p + 1];
    p += 2;
    if (count > 0) {
      // An encoded run: one index repeated, or at 4 bits two indexes taking turns.
      for (int i = 0; i < count; ++i) {
        if (fourBits) {
          cursor.put(static_cast<std::uint8_t>((i & 1) ? value & 0x0F : value >> 4));
        } else {
          cursor.put(value);
        }
      }
      continue;
    }
    if (value == 0) {
      cursor.endOfLine();
      if (!cursor.rowsLeft()) break;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (size - p < 2) break;
      cursor.move(data[p], data[p + 1]);
      p += 2;
    } else {
      // An absolute run of `value` indexes, its bytes padded to a 16-bit boundary.
      std::size_t bytes = fourBits ? (std::size_t{value} + 1) / 2 : value;
      std::size_t available = std::min(bytes, size - p);
      for (int i = 0; i < value; ++i) {
        std::size_t byte = fourBits ? static_cast<std::size_t>(i) / 2 : static_cast<std::size_t>(i);
        if (byte >= available) break;
        std::uint8_t v = data[p + byte];
        if (fourBits) v = static_cast<std::uint8_t>((i & 1) ? v & 0x0F : v >> 4);
        cursor.put(v);
      }
      if (available < bytes) break;
      p += bytes + (bytes & 1);
      if (p > size) break;
    }
  }
  return pixels;
}

}  // namespace tarvello::rle
