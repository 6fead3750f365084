// Icon images as RGBA pictures at their own size, for the tools that make, take apart
// and compare icons entry by entry rather than as the one picture the window shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/Limits.h"
#include "codecs/ico/Ico.h"
#include "image/Rgba.h"

namespace tarvello {

// The size an entry's image really has, read from its own header (a PNG stream's IHDR, or
// a bitmap header whose height counts the colour rows and the mask rows, so it is halved),
// which may differ from what the directory claims. Nothing when the image data does not
// start with a readable header or gives a side of 0 or less.
std::optional<ImageSize> iconImageSize(std::span<const std::uint8_t> file,
                                       const ICONDIRENTRY& entry);

// The entry's image decoded at its own size (iconImageSize) as straight RGBA, read from
// the file's bytes alone. A bitmap image takes its opacity from its fourth bytes when it
// is 32-bit and sets any of them, else from its mask: opaque where the mask is clear,
// fully transparent where it is set (an inverting pixel, mask set over a colour other than
// black, cannot be shown by RGBA and comes out transparent with its colour kept). Data the
// file does not hold reads as zeros, except that a 32-bit pixel of an image with alpha the
// file does not hold is opaque. An image whose size cannot be read, or whose header
// readBitmapImageConfig refuses, fails with EInvalidGraphic as it does; a PNG image fails
// as decodePng does; a picture whose storage cannot be made under caps with EOutOfResources.
RgbaImage decodeIconEntryRgba(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry,
                              const limits::Limits& caps);

}  // namespace tarvello
