// The bitmap images inside icon files: their data as the directory places it, and their
// header read into one value that every decoder of them works from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/Limits.h"
#include "codecs/bmp/Bmp.h"

namespace tarvello {

// Image data of 2^31 bytes or more is no icon; refusing it keeps every offset positive.
inline constexpr std::uint32_t kMaxImageBytes = 0x7FFFFFFF;

// One image's data as the directory places it: `length` bytes from an offset, of which
// only those inside the file are present; the rest read as zeros. Nothing is copied
// unless a read reaches past the file, and then only what that read asks for.
class ImageData {
 public:
  ImageData(std::span<const std::uint8_t> file, std::uint64_t offset, std::uint64_t length);

  std::uint64_t length() const { return length_; }
  std::span<const std::uint8_t> present() const { return present_; }

  // Whether the file holds the byte at `offset`, and that byte (zero when it does not).
  bool holds(std::uint64_t offset) const { return offset < present_.size(); }
  std::uint8_t at(std::uint64_t offset) const {
    return holds(offset) ? present_[static_cast<std::size_t>(offset)] : 0;
  }

  // The bytes of [offset, offset + count) that the file holds: all of them, a first part,
  // or none.
  std::span<const std::uint8_t> held(std::uint64_t offset, std::uint64_t count) const;

  // `count` bytes from `offset`, which the caller has checked lie within the length; those
  // the file does not hold are zeros copied into `scratch`.
  std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t count,
                                      std::vector<std::uint8_t>& scratch) const;

 private:
  std::span<const std::uint8_t> present_;
  std::uint64_t length_;
};

// Whether an icon's bitmap image may have this many bits per pixel: 1, 4, 8, 16, 24 or 32.
bool isIconImageDepth(int bits);

// The entries of the colour table of an image of `bits` per pixel whose header counts
// `colorsUsed` colours: that count when it is above 0 and below 2^bits, else 2^bits for 8
// bits or fewer; none above 8 bits. Indexes past the table's end show black.
std::uint64_t colorTableEntries(int bits, std::uint32_t colorsUsed);

// What the header of a bitmap image says, checked against the image data: the picture's
// own size and depth, its colour table, where its colour rows lie, and where its mask rows
// lie when the data holds them.
struct BitmapImageConfig {
  BITMAPINFO info;  // the header as read, with the table in bmiColors
  std::int64_t ownWidth = 0;
  // The colour rows alone: the header's height counts the mask rows too.
  std::int64_t ownHeight = 0;
  int bits = 0;
  std::uint64_t tableOffset = 0;
  std::uint64_t tableEntries = 0;
  std::uint64_t xorOffset = 0;
  std::uint64_t xorStride = 0;
  // Where the mask would begin: right after the colour rows.
  std::uint64_t andOffset = 0;
  // 0 when the image has no mask, so that every mask row reads as empty (all clear).
  std::uint64_t andStride = 0;
  // Whether the data's length holds the whole mask. Writers of 32-bit images with alpha
  // often leave it out, and the desktop's own reader then takes the image without one.
  bool hasMask = false;

  // Where the colour row and the mask row that show row y (counted from the top) begin:
  // the file stores its rows bottom-up.
  std::uint64_t xorRowAt(std::int64_t y) const {
    return xorOffset + static_cast<std::uint64_t>(ownHeight - 1 - y) * xorStride;
  }
  std::uint64_t andRowAt(std::int64_t y) const {
    return andOffset + static_cast<std::uint64_t>(ownHeight - 1 - y) * andStride;
  }
};

// The whole header of a bitmap image read and checked before any storage is made for its
// picture. The fields are a 40-byte header's, whatever size the header gives itself; the
// table follows the larger of the two. Rows that are not bottom-up, a side of 0 or less,
// compression, a depth isIconImageDepth refuses, or a table and colour rows that do not
// both lie inside the data's length fail with EInvalidGraphic "Icon image is not valid";
// a picture over the pixel cap fails with EInvalidGraphic naming its size and the limit.
// Mask rows that do not all lie inside the length are no mask at all (hasMask false), as
// the desktop's reader takes them: a partial mask is not read.
BitmapImageConfig readBitmapImageConfig(const ImageData& data, const limits::Limits& caps);

// Whether a 32-bit image carries alpha in its fourth bytes. Only the bytes the file holds
// are weighed: those it does not hold are no one's zeros.
bool imageCarriesAlpha(const ImageData& data, const BitmapImageConfig& config);

}  // namespace tarvello
