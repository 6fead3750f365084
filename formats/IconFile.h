// The icon file format: the directory, the choice of one image out of several, decoding
// an image's data into a picture, and encoding a picture as a one-image 16-colour file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics/Gdi.h"

namespace tarvello {

inline constexpr std::size_t kIconDirSize = 6;
inline constexpr std::size_t kIconDirEntrySize = 16;
inline constexpr std::uint16_t kIconTypeStock = 0;
inline constexpr std::uint16_t kIconTypeIcon = 1;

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

// The header's type word. The file must hold at least kIconDirSize bytes.
std::uint16_t iconFileType(std::span<const std::uint8_t> file);

// Directory entry `index`; bytes of it beyond the end of the file read as zero.
ICONDIRENTRY readIconEntry(std::span<const std::uint8_t> file, std::size_t index);

// The most colours an image may count to be chosen for a display of this many planes
// and bits per pixel: 2^p for a product p of 8 or less, else kUncountedColors.
std::int64_t iconColorCeiling(int planes, int bitsPerPixel);

// The entry of the `count` in the directory that suits a target size best: never one
// over the colour ceiling (unless it is the first), never one that counts fewer colours
// than the best so far, and only one at least as close to the target on both sides,
// preferring one not larger than the target. Complete ties go to the later entry.
std::size_t chooseIconEntry(std::span<const std::uint8_t> file, std::size_t count, int targetWidth,
                            int targetHeight, std::int64_t colorCeiling);

// The picture of one entry's image data at width x height: bitmap data (a 40-byte header,
// or a longer one with the table after it; 1 to 32 bits per pixel, uncompressed) or a PNG
// stream, stretched to the size when its own differs. Bitmap data is read only at the
// pixels the stretch shows, so nothing of its own size is made. Data past the end of the
// file reads as zeros, except that a 32-bit pixel the file does not hold is opaque. Malformed
// data fails with EInvalidGraphic "Icon image is not valid"; an image over the pixel cap (or a
// PNG over limits::kMaxPngDimension a side) with EInvalidGraphic naming its size and the
// limit; storage the platform cannot make with EOutOfResources.
std::unique_ptr<IconPicture> decodeIconImage(std::span<const std::uint8_t> file,
                                             const ICONDIRENTRY& entry, int width, int height);

// What decoding a whole file gives: the picture and the size it was decoded at (0 0 for
// a stock icon).
struct DecodedIcon {
  std::unique_ptr<IconPicture> picture;
  int knownWidth = 0;
  int knownHeight = 0;
};

// Decodes the file's best image for the requested size (0 0: the standard icon size)
// and the display in force, or the standard application icon for a stock icon file.
DecodedIcon decodeIconFile(std::span<const std::uint8_t> file, int requestedWidth,
                           int requestedHeight);

// A complete icon file of one 4-bit image with its mask, for the picture's colour image
// and mask. Its 16 colours are chosen for the picture's visible pixels; transparent
// pixels are written black so the icon never inverts what is under it. A picture with no
// colour image fails with EInvalidGraphic "Bitmap image is not valid".
std::vector<std::uint8_t> encodeIcon(const IconPicture& picture);

}  // namespace tarvello
