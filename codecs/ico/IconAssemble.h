// Icon and cursor files of several images, each image encoded from an RGBA picture as a
// 32-bit bitmap with alpha, a PNG stream, or an 8- or 4-bit bitmap of its own palette.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// How one image of the file is stored.
enum class EntryEncoding { Bgra32, Png, Indexed8, Indexed4 };

// Bits per pixel an encoding stores, as the directory gives it.
int entryBitCount(EntryEncoding encoding);

// An image's data as encoded, with what its directory entry says about it.
struct EncodedEntry {
  int width = 0;
  int height = 0;
  int bitCount = 32;
  int colorCount = 0;  // the directory's colour byte: 16 for 4 bits, else 0
  std::vector<std::uint8_t> data;
};

// Pixels with less opacity than this have their mask bit set in a 32-bit image: only
// pixels that show nothing at all. Readers that take the alpha ignore the mask; a reader
// that falls back on the mask alone then still shows every pixel with any colour, and
// since each masked pixel is also stored black it never inverts the background.
inline constexpr std::uint8_t kBgraMaskBelow = 1;
// Pixels with less opacity than this are transparent in an 8- or 4-bit image, which has
// no alpha: its mask is its only transparency, and the half-way point is the 1-bit
// choice nearest to the picture's coverage.
inline constexpr std::uint8_t kIndexedMaskBelow = 128;

// The picture (sides 1 to 256) encoded as `encoding`: for bitmaps a 40-byte header with
// the height doubled, the colour rows bottom-up (a table of 2^bits colours first for the
// indexed ones, chosen for the visible pixels) and the 1-bit AND mask by the thresholds
// above, masked pixels black; for PNG an 8-bit RGBA stream. A picture of another size
// or whose pixels do not match it fails with EInvalidGraphic "Bitmap image is not valid".
EncodedEntry encodeIconEntry(const RgbaImage& picture, EntryEncoding encoding);

// A cursor image's hotspot: the pixel, counted from the top-left, that points.
struct Hotspot {
  int x = 0;
  int y = 0;
};

// A whole icon file (type 1) of the entries, in the order given. Each directory entry's
// size bytes (0 for 256), planes (1), bit count, byte count and offset agree with its
// image; images follow the directory in the same order. For a cursor (type 2) pass one
// hotspot an entry: the directory then holds it where an icon keeps planes and bit count.
std::vector<std::uint8_t> assembleIconFile(std::span<const EncodedEntry> entries,
                                           std::span<const Hotspot> cursorHotspots = {});

}  // namespace tarvello
