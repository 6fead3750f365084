// Icon files as the program's icons use them: the choice of one image out of several,
// decoding an image's data into a picture, and encoding a picture as a one-image
// 16-colour file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/Limits.h"
#include "codecs/ico/Directory.h"
#include "codecs/ico/Ico.h"
#include "graphics/Gdi.h"
#include "io/ByteSource.h"
#include "io/Stream.h"

namespace tarvello {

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

// The image the choice names, decoded at its own size, for an icon read as one picture.
// A file that is no icon or cursor, or an image whose size cannot be read, fails with
// EInvalidGraphic "Icon image is not valid"; otherwise it fails as resolveEntryChoice
// and decodeIconImage do.
DecodedIcon decodeChosenIconEntry(std::span<const std::uint8_t> file, const EntryChoice& choice);

// The image the choice names, read through the file's directory: the header, the
// directory, the first bytes of each entry's data and the chosen entry's data, and nothing
// else, so what is read follows what the directory names and never the file's length. It
// comes back as an icon file of that one image (its directory entry as the file gives it,
// its data as the file holds it from the entry's offset), which decodeChosenIconEntry with
// entry 0 decodes to the picture the whole file gives for the choice. Fails before
// anything is decoded as reading the whole file would: EReadError for fewer than 6 bytes,
// EInvalidGraphic "Icon image is not valid" for a file that is no icon (a cursor
// included) or an image whose size or length cannot be read, EInvalidGraphic as
// resolveEntryChoice does for an entry the choice does not find, and as
// IconFileReader::data does for data over caps.maxStorageBytes.
std::vector<std::uint8_t> readChosenIconEntry(ByteSource& source, const EntryChoice& choice,
                                              const limits::Limits& caps);

// A complete icon file of one 4-bit image with its mask, for the picture's colour image
// and mask. Its 16 colours are chosen for the picture's visible pixels; transparent
// pixels are written black so the icon never inverts what is under it. A picture with no
// colour image fails with EInvalidGraphic "Bitmap image is not valid".
std::vector<std::uint8_t> encodeIcon(const IconPicture& picture);

// Icon images larger than this are written a band of rows at a time rather than built whole:
// a picture of 128 mebipixels would take 80 MiB of file in memory.
inline constexpr std::uint32_t kWholeIconBytes = std::uint32_t{16} << 20;

// Whether writeIconInBands is the way to write the picture's icon file.
bool writtenInBands(const IconPicture& picture);

// Writes to `stream` the bytes encodeIcon gives, a band of rows at a time, holding no more
// than one band's indexes and the mask rows. Fails as encodeIcon does, before anything is
// written.
void writeIconInBands(const IconPicture& picture, WriteStream& stream);

}  // namespace tarvello
