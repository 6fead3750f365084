// Icon images as RGBA pictures at their own size, for the tools that make, take apart
// and compare icons entry by entry rather than as the one picture the window shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/Limits.h"
#include "codecs/ico/Ico.h"
#include "image/Rgba.h"
#include "image/RowSource.h"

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
// black, cannot be shown by RGBA and comes out transparent with its colour kept). Mask
// bytes the file does not hold read as zeros. An image whose size cannot be read, or whose
// header readBitmapImageConfig refuses, fails with EInvalidGraphic as it does, and a bitmap
// image whose colour rows the file does not hold as checkIconEntryHeld does; a PNG image fails
// as decodePng does; a picture whose storage cannot be made under caps with EOutOfResources.
RgbaImage decodeIconEntryRgba(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry,
                              const limits::Limits& caps);

// "Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only 40 are left in the
// file": a bitmap image whose colour rows the file cannot hold, counted from its offset.
std::string iconImageShortText(std::int64_t width, std::int64_t height, std::uint64_t needed,
                               std::uint64_t held);

// Fails with EInvalidGraphic iconImageShortText when the entry is a bitmap image whose
// colour rows run past the end of the file: a claim the file's bytes cannot cover, refused
// before a picture of its size is made. Anything else passes, to be decoded or refused as
// before.
void checkIconEntryHeld(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry,
                        const limits::Limits& caps);

// The entry's image at its own size, a row at a time from the top, each row what
// decodeIconEntryRgba gives for it; only a few rows are held. Fails as decodeIconEntryRgba
// does, and as pngRows does for a PNG image. The file must outlive the rows.
std::unique_ptr<RowSource> iconEntryRows(std::span<const std::uint8_t> file,
                                         const ICONDIRENTRY& entry, const limits::Limits& caps);

}  // namespace tarvello
