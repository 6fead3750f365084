// The icon and cursor file format's vocabulary: the header, the directory and its entries,
// spelled once for every reader and writer of icon files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvello {

inline constexpr std::size_t kIconDirSize = 6;
inline constexpr std::size_t kIconDirEntrySize = 16;
inline constexpr std::uint16_t kIconTypeStock = 0;
inline constexpr std::uint16_t kIconTypeIcon = 1;
inline constexpr std::uint16_t kIconTypeCursor = 2;

// A colour count of 0 stands for more colours than any count can say.
inline constexpr std::int64_t kUncountedColors = 2147483647;

// One directory entry as stored.
struct ICONDIRENTRY {
  std::uint8_t bWidth = 0;
  std::uint8_t bHeight = 0;
  std::uint8_t bColorCount = 0;
  std::uint8_t bReserved = 0;
  std::uint16_t wPlanes = 0;
  std::uint16_t wBitCount = 0;
  std::uint32_t dwBytesInRes = 0;
  std::uint32_t dwImageOffset = 0;

  // The side in pixels: a stored 0 means 256, the one size a byte cannot hold.
  int width() const { return bWidth == 0 ? 256 : bWidth; }
  int height() const { return bHeight == 0 ? 256 : bHeight; }
  // bColorCount and bReserved as one 16-bit count, 0 turned into kUncountedColors.
  std::int64_t colorValue() const;
};

// A picture's size as an image's own header gives it, which may differ from what its
// directory entry claims.
struct ImageSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The header's type word. The file must hold at least kIconDirSize bytes.
std::uint16_t iconFileType(std::span<const std::uint8_t> file);

// Directory entry `index`; bytes of it beyond the end of the file read as zero.
ICONDIRENTRY readIconEntry(std::span<const std::uint8_t> file, std::size_t index);

// The most colours an image may count to be chosen for a display of this many planes
// and bits per pixel: 2^p for a product p of 8 or less, else kUncountedColors.
std::int64_t iconColorCeiling(int planes, int bitsPerPixel);

}  // namespace tarvello
