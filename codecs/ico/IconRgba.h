// Icon images as RGBA pictures at their own size, for the tools that make, take apart
// and compare icons entry by entry rather than as the one picture the window shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/IconFile.h"
#include "image/Rgba.h"

namespace tarvello {

// The size an entry's image really has, read from its own header (a PNG stream's IHDR, or
// a bitmap header whose height counts the colour rows and the mask rows, so it is halved),
// which may differ from what the directory claims. Nothing when the image data does not
// start with a readable header or gives a side of 0 or less.
struct ImageSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
std::optional<ImageSize> iconImageSize(std::span<const std::uint8_t> file,
                                       const ICONDIRENTRY& entry);

// Every pixel of an icon picture as straight RGBA: the picture's opacity where it carries
// one, else opaque where the mask is clear and fully transparent where it is set (an
// inverting pixel, mask set over a colour other than black, cannot be shown by RGBA and
// comes out transparent with its colour kept).
RgbaImage iconPictureToRgba(const IconPicture& picture);

// The entry's image decoded at its own size (iconImageSize) as RGBA. Colours come through
// the display in force, so callers that want them exact put a 32-bit display in force.
// Fails as decodeIconImage does; an image whose size cannot be read is not valid.
RgbaImage decodeIconEntryRgba(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry);

}  // namespace tarvello
