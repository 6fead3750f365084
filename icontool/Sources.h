// Pictures to make icons from, read from a bitmap, icon or PNG file as RGBA art.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// What a file holds, told by its first bytes and never by its name.
enum class PictureFileKind { Bitmap, Icon, Png, Unknown };

PictureFileKind pictureFileKind(std::span<const std::uint8_t> file);

// The message for a file whose content is none of the three kinds.
inline constexpr const char* kNotAPicture = "Not a bitmap, icon or PNG picture";
// A PNG picture larger than limits::kMaxPngDimension on a side.
inline constexpr const char* kPngTooLarge = "PNG picture is larger than 16384 pixels on a side";
inline constexpr const char* kPngNotValid = "PNG picture is not valid";

// A bitmap file as RGBA: every variant the bitmap reader takes, colours exact, opaque
// unless its header gives an alpha mask for bit fields at 16 or 32 bits (the version-4
// and version-5 headers and the 56-byte one), whose alpha is then kept. Fails as
// TBitmap::LoadFromStream does, and with EOutOfResources for ENOMEM when its RGBA pixels
// would pass the storage limits.
RgbaImage readBitmapRgba(std::span<const std::uint8_t> file);

// A standalone PNG file as RGBA: every colour type and depth, tRNS kept, interlacing
// undone, gamma ignored. Fails with EInvalidGraphic kPngTooLarge or kPngNotValid.
RgbaImage readPngRgba(std::span<const std::uint8_t> file);

// Each distinct size of an icon or cursor file as RGBA, in the order the directory first
// gives each size: of several images of one size, the one of most bits per pixel (a PNG
// image counts as 32), the first of equals. Fails with EInvalidGraphic "Icon image is not
// valid" for a damaged directory or image.
std::vector<RgbaImage> readIconArt(std::span<const std::uint8_t> file);

// The art a file of any of the three kinds holds: one picture, or one for each size of
// an icon. Fails with EInvalidGraphic kNotAPicture for any other content.
std::vector<RgbaImage> readPictureArt(std::span<const std::uint8_t> file);

}  // namespace tarvello
