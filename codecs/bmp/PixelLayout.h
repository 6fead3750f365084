// Row converters between the pixel layouts of bitmap data. Each converter looks at
// the layouts once, when it is made, and then moves whole spans of pixels with a plain
// loop chosen for that pair, so no pixel pays for a virtual call or a format switch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/bmp/Bmp.h"
#include "image/Color.h"
#include "image/Quantize.h"

namespace tarvello::pixels {

// How the bytes of one row encode colours.
enum class Encoding {
  Indexed,  // 1, 4 or 8 bits, indexes into a colour table
  Bgr24,    // blue, green, red
  Bgrx32,   // blue, green, red and a byte that carries no colour
  Fields,   // 16 or 32 bits, three channel masks
};

// A pixel layout without its storage: enough to read and write rows of it.
struct Layout {
  Encoding encoding = Encoding::Bgrx32;
  int bits = 32;
  std::array<std::uint32_t, 3> masks{};         // red, green, blue, with Fields
  const std::vector<RGBQUAD>* table = nullptr;  // with Indexed; may be shorter than 2^bits

  // The layout of a header: bit count, compression and masks; the table is the header's.
  // Only meaningful for headers that validLayout accepts.
  static Layout of(const BITMAPINFO& info);
  // The layout of these fields: bit count, compression, masks and table.
  static Layout of(int bits, std::uint32_t compression, const std::array<std::uint32_t, 3>& masks,
                   const std::vector<RGBQUAD>* table);
};

// Whether storage of this bit count and compression can exist: 1, 4, 8, 16, 24 or 32
// bits with BI_RGB, or 16 and 32 bits with BI_BITFIELDS and three masks, each either
// empty (a channel that reads as 0) or of contiguous bits inside the pixel.
bool validLayout(int bits, std::uint32_t compression, const std::array<std::uint32_t, 3>& masks);

// The colours a table gives to each of the 2^bits indexes, with black past its end.
std::vector<Argb> indexColors(const std::vector<RGBQUAD>* table, int bits);

// Index of pixel x in a row of 1, 4 or 8 bits per pixel (the leftmost pixel in the high bits).
inline std::uint8_t indexAt(const std::uint8_t* row, int bits, int x) {
  if (bits == 8) return row[x];
  if (bits == 4) return static_cast<std::uint8_t>((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
  return static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
}

// Stores index `value` as pixel x of a row of 1, 4 or 8 bits per pixel.
inline void setIndexAt(std::uint8_t* row, int bits, int x, std::uint8_t value) {
  if (bits == 8) {
    row[x] = value;
  } else if (bits == 4) {
    std::uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F))
                   : static_cast<std::uint8_t>((byte & 0x0F) | (value << 4));
  } else {
    std::uint8_t& byte = row[x >> 3];
    auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    byte = (value & 1) ? static_cast<std::uint8_t>(byte | bit)
                       : static_cast<std::uint8_t>(byte & ~bit);
  }
}

// A level of 0 to `max` scaled to 0 to 255, rounded to the nearest level; `max` is not 0.
inline std::uint8_t scaleToByte(std::uint32_t level, std::uint32_t max) {
  return static_cast<std::uint8_t>((std::uint64_t{level} * 255 + max / 2) / max);
}

// One channel of a bit-field layout (a colour, or the opacity of a picture that has one)
// and its scaling to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;            // the channel's largest value, mask >> shift
  std::vector<std::uint8_t> scale;  // value -> 8 bits, for channels of 12 bits or less

  explicit Channel(std::uint32_t channelMask = 0);
  std::uint8_t read(std::uint32_t pixel) const {
    std::uint32_t v = (pixel & mask) >> shift;
    if (!scale.empty()) return scale[v];
    return scaleToByte(v, max);
  }
};

// Reads spans of a row as 0xAARRGGBB with alpha 255.
class RowReader {
 public:
  explicit RowReader(const Layout& layout);
  void read(const std::uint8_t* row, int x0, int count, Argb* out) const;
  // The same colours stored as 32-bit blue-green-red-255 pixels.
  void readBgra(const std::uint8_t* row, int x0, int count, std::uint8_t* out) const;

 private:
  template <class Sink>
  void readInto(const std::uint8_t* row, int x0, int count, Sink sink) const;

  Layout layout_;
  std::vector<Argb> lookup_;
  std::array<Channel, 3> channels_;
};

// Writes spans of 0xAARRGGBB colours into a row; indexed layouts take the nearest table
// entry, remembered in a small cache since pictures repeat their colours.
class RowWriter {
 public:
  explicit RowWriter(const Layout& layout);
  void write(std::uint8_t* row, int x0, int count, const Argb* in);
  // The table index nearest to a colour (squared distance, ties to the lower index).
  std::uint8_t nearestIndex(Argb color);

 private:
  static constexpr std::size_t kCacheSize = 1024;

  Layout layout_;
  UnpackedPalette entries_;
  std::array<std::array<std::uint32_t, 256>, 3> fieldValues_{};
  std::vector<std::uint32_t> cacheKeys_;
  std::vector<std::uint8_t> cacheIndexes_;
};

// Converts spans of one layout into another: bytes copied unchanged between identical
// layouts, indexes copied unchanged between indexed layouts that give every index the same
// colour, direct loops into 32-bit blue-green-red-255, and otherwise through 0xAARRGGBB.
class RowConverter {
 public:
  RowConverter(const Layout& from, const Layout& to);
  void convert(const std::uint8_t* source, int sx, std::uint8_t* target, int tx, int count);

 private:
  enum class Mode { Bytes, Indexes, ForceAlpha, ToBgra, General };

  Mode mode_;
  int bits_;
  RowReader reader_;
  RowWriter writer_;
  std::vector<Argb> buffer_;
};

}  // namespace tarvello::pixels
