// Indexed bitmap images inside icons: 4 or 8 bits a pixel, a colour table chosen for the
// picture, and the AND mask. One encoder writes them for the icon maker's classic images
// and for the program's own 16-colour icon files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "codecs/bmp/Bmp.h"
#include "image/Quantize.h"

namespace tarvello {

// The header of a bitmap image inside an icon: a 40-byte info header whose height counts
// the colour rows and the mask rows together.
BITMAPINFOHEADER iconImageHeader(int width, int height, int bitCount, std::uint32_t colorBytes,
                                 std::uint32_t colorsUsed);

// The key of a pixel that shows nothing, in place of a histogram key: past every key a
// histogram gives.
inline constexpr std::uint32_t kClearKey = 0xFFFFFFFF;

// Where the parts of an indexed image of width x height at 4 or 8 bits lie. The caller
// keeps the sides within what its 32-bit size fields hold.
struct IndexedLayout {
  int width = 0;
  int height = 0;
  int bits = 4;
  std::size_t indexStride = 0;
  std::size_t maskStride = 0;
  std::uint32_t tableBytes = 0;
  std::uint32_t indexBytes = 0;
  std::uint32_t maskBytes = 0;

  static IndexedLayout of(int width, int height, int bits);
  std::uint32_t indexesAt() const;  // after the header and the table
  std::uint32_t maskAt() const { return indexesAt() + indexBytes; }
  std::uint32_t imageBytes() const { return maskAt() + maskBytes; }
};

// A picture's pixels counted for its table: the histogram of its visible colours and each
// pixel's key, top row first, kClearKey for a pixel that shows nothing.
struct CountedPixels {
  const ColorHistogram& histogram;
  const std::uint32_t* keys;
  bool anyClear;
};

// Where the writer finds the keys of row y (top row first) when they are not kept: in
// `scratch`, which has room for a row, or in storage of the caller's own; a pointer to the
// row's first key either way. Called from several threads at once, for different rows.
using KeyRows = std::function<const std::uint32_t*(int y, std::uint32_t* scratch)>;

// Writes the image into `out`, layout.imageBytes() bytes that are zero: the header, a
// table of 2^bits colours chosen for the counted pixels (black among them whenever a pixel
// is clear, black past those chosen), each pixel's nearest entry and then the mask, both
// bottom row first. A clear pixel has its mask bit set and the entry nearest black, so
// drawing it never inverts what lies under it.
void writeIndexedImage(const CountedPixels& pixels, const IndexedLayout& layout, std::uint8_t* out);

// The same for pixels whose keys `rows` gives again, a row at a time, instead of a key
// kept for every pixel. A large picture's rows are written on several threads.
void writeIndexedImage(const ColorHistogram& histogram, bool anyClear, const KeyRows& rows,
                       const IndexedLayout& layout, std::uint8_t* out);

}  // namespace tarvello
