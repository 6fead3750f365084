#include "codecs/bmp/Rle.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarvello::rle {

namespace {

// The decoding's state and its instructions, shared by the whole-picture decoder and the
// row decoder, so both read the data in the same way. Pixels are handed to a callback
// with their column and row (bottom row 0); those the cursor would put outside the
// picture are dropped here.
class Machine {
 public:
  Machine(const std::uint8_t* data, std::size_t size, int width, int height, bool fourBits)
      : data_(data), size_(size), width_(width), height_(height), fourBits_(fourBits) {}

  std::size_t position() const { return p_; }
  int x() const { return x_; }
  int y() const { return y_; }
  // Resumes where a row's data began: at that byte, in that row, at that column.
  void resume(std::size_t position, int x, int y) {
    p_ = position;
    x_ = x;
    y_ = y;
  }

  // Carries out the next instruction; false once decoding has ended. Pixels are put as
  // (column, row, first index, second index, how many from that column on), the pixels
  // taking the two indexes in turn from the first. With `put` null the cursor moves
  // as the pixels would be put, without reading them.
  template <class Put>
  bool step(Put* put) {
    if (y_ >= height_ || size_ - p_ < 2) return false;
    const std::uint8_t count = data_[p_];
    const std::uint8_t value = data_[p_ + 1];
    p_ += 2;
    if (count > 0) {
      // An encoded run: one index repeated, or at 4 bits two indexes taking turns.
      if (!put) {
        advance(count);
        return true;
      }
      // Handed over at once, as the indexes the run's pixels take in turn.
      const int n = std::min<int>(count, width_ - x_);
      if (n > 0) {
        const auto first = fourBits_ ? static_cast<std::uint8_t>(value >> 4) : value;
        const auto second = fourBits_ ? static_cast<std::uint8_t>(value & 0x0F) : value;
        (*put)(x_, y_, first, second, n);
        x_ += n;
      }
      return true;
    }
    if (value == 0) {
      // Runs never wrap onto the next row; an end of line past the last row ends it all.
      x_ = 0;
      ++y_;
      return y_ < height_;
    }
    if (value == 1) return false;
    if (value == 2) {
      if (size_ - p_ < 2) return false;
      move(data_[p_], data_[p_ + 1]);
      p_ += 2;
      return y_ < height_;
    }
    // An absolute run of `value` indexes, its bytes padded to a 16-bit boundary.
    const std::size_t bytes = fourBits_ ? (std::size_t{value} + 1) / 2 : value;
    const std::size_t available = std::min(bytes, size_ - p_);
    const std::size_t held = std::min<std::size_t>(value, fourBits_ ? available * 2 : available);
    if (!put) {
      advance(held);
    } else {
      for (std::size_t i = 0; i < held && x_ < width_; ++i) {
        std::uint8_t v = data_[p_ + (fourBits_ ? i / 2 : i)];
        if (fourBits_) v = static_cast<std::uint8_t>((i & 1) ? v & 0x0F : v >> 4);
        (*put)(x_++, y_, v, v, 1);
      }
    }
    if (available < bytes) return false;
    p_ += bytes + (bytes & 1);
    return p_ <= size_;
  }

 private:
  void advance(std::size_t pixels) {
    x_ = static_cast<int>(std::min<std::int64_t>(x_ + static_cast<std::int64_t>(pixels), width_));
  }

  // Moves right and up; 64-bit so that a large step cannot wrap back into the picture.
  // A step past the right edge stops at it rather than going on into the next row: runs
  // never wrap, so neither does a delta, and the rest of that row is dropped until the
  // next end of line. A step past the last row leaves nothing to write, which ends the
  // decoding. Landing exactly on the right edge is where every full row ends, and is no
  // reason to stop.
  void move(int dx, int dy) {
    x_ = static_cast<int>(std::min<std::int64_t>(std::int64_t{x_} + dx, width_));
    y_ = static_cast<int>(std::min<std::int64_t>(std::int64_t{y_} + dy, height_));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  int width_;
  int height_;
  bool fourBits_;
  std::size_t p_ = 0;
  int x_ = 0;
  int y_ = 0;
};

// `count` indexes from `out` on, taking `first` and `second` in turn.
void putIndexes(std::uint8_t* out, std::uint8_t first, std::uint8_t second, int count) {
  if (first == second) {
    std::fill_n(out, count, first);
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = (i & 1) ? second : first;
}

}  // namespace

std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size, int width, int height,
                                 bool fourBits) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
  Machine machine(data, size, width, height, fourBits);
  auto put = [&](int x, int y, std::uint8_t first, std::uint8_t second, int count) {
    putIndexes(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x),
               first, second, count);
  };
  while (machine.step(&put)) {
  }
  return pixels;
}

RowDecoder::RowDecoder(const std::uint8_t* data, std::size_t size, int width, int height,
                       bool fourBits)
    : data_(data),
      size_(size),
      width_(width),
      height_(height),
      fourBits_(fourBits),
      starts_(static_cast<std::size_t>(height), kNoStart),
      columns_(static_cast<std::size_t>(height), 0),
      blankBelow_(static_cast<std::size_t>(height), 0) {
  // One pass over the instructions alone finds where the cursor enters each row; rows it
  // never enters are never set.
  Machine machine(data, size, width, height, fourBits);
  starts_[0] = 0;
  int row = 0;
  const auto noPixels = static_cast<void (*)(int, int, std::uint8_t, std::uint8_t, int)>(nullptr);
  while (machine.step(noPixels)) {
    if (machine.y() != row && machine.y() < height) {
      row = machine.y();
      starts_[static_cast<std::size_t>(row)] = machine.position();
      columns_[static_cast<std::size_t>(row)] = machine.x();
    }
  }
  for (std::size_t r = 0; r < starts_.size(); ++r) {
    blankBelow_[r] = starts_[r] != kNoStart ? 0 : (r > 0 ? blankBelow_[r - 1] : 0) + 1;
  }
}

int RowDecoder::row(int y, std::uint8_t* out) const {
  const auto r = static_cast<std::size_t>(y);
  std::fill_n(out, static_cast<std::size_t>(width_), std::uint8_t{0});
  if (starts_[r] == kNoStart) return blankBelow_[r];
  Machine machine(data_, size_, width_, height_, fourBits_);
  machine.resume(starts_[r], columns_[r], y);
  auto put = [&](int x, int, std::uint8_t first, std::uint8_t second, int count) {
    putIndexes(out + x, first, second, count);
  };
  while (machine.y() == y && machine.step(&put)) {
  }
  return 1;
}

int RowDecoder::runs(int y, std::vector<IndexRun>& out) const {
  const auto r = static_cast<std::size_t>(y);
  out.clear();
  // Pixels come left to right; what lies between them, and after the last, is index 0.
  int end = 0;
  auto add = [&](std::uint8_t first, std::uint8_t second, int count) {
    // A single pixel takes only the first index.
    if (count == 1) second = first;
    const bool one = first == second;
    if (one && !out.empty() && out.back().first == first && out.back().second == first) {
      out.back().length += count;
    } else {
      out.push_back({first, second, count});
    }
  };
  auto put = [&](int x, int, std::uint8_t first, std::uint8_t second, int count) {
    if (x > end) add(0, 0, x - end);
    add(first, second, count);
    end = x + count;
  };
  int same = 1;
  if (starts_[r] == kNoStart) {
    same = blankBelow_[r];
  } else {
    Machine machine(data_, size_, width_, height_, fourBits_);
    machine.resume(starts_[r], columns_[r], y);
    while (machine.y() == y && machine.step(&put)) {
    }
  }
  if (end < width_) add(0, 0, width_ - end);
  return same;
}

}  // namespace tarvello::rle
