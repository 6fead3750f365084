// The bitmap file format's vocabulary: its structures, field values and sizes, spelled once
// for every reader and writer of bitmap data (bitmap files and the images inside icons).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvello {

// Format values of the bitmap headers.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

// The file header before the info header: "BM", the file size, two reserved words and
// the offset of the pixels.
inline constexpr std::uint32_t kFileHeaderSize = 14;
// The file header's first word, "BM" read little-endian.
inline constexpr std::uint16_t kBitmapFileType = 0x4D42;
// The sizes of the info headers: the first one, and versions 4 and 5.
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kV4HeaderSize = 108;
inline constexpr std::uint32_t kV5HeaderSize = 124;
// The red, green and blue masks of bit fields: after a 40-byte header, or inside a longer one.
inline constexpr std::uint32_t kMaskBytes = 12;

// One colour-table entry: blue, green, red and a byte that carries no colour.
struct RGBQUAD {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
  friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

// The 40-byte info header, field for field.
struct BITMAPINFOHEADER {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// A header with what follows it: the three channel masks (red, green, blue; used with
// BI_BITFIELDS) and the colour table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  std::array<std::uint32_t, 3> bmiMasks{};
  std::vector<RGBQUAD> bmiColors;
};

}  // namespace tarvello
