// Bitmap files that keep an alpha channel: 32 bits per pixel with a version-5 header.
#pragma once

#include <cstdint>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// Size of the version-5 info header, which names the alpha channel's mask and the colour space.

// A complete bitmap file of the picture: a 124-byte header with bit-field masks for red,
// green, blue and alpha (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000), the sRGB colour
// space, rows bottom-up, four bytes a pixel (blue, green, red, alpha), alpha not
// premultiplied. A picture of no pixels, or whose pixel buffer does not match its size,
// fails with EInvalidGraphic "Bitmap image is not valid".
std::vector<std::uint8_t> encodeAlphaBitmap(const RgbaImage& image);

// The headers encodeAlphaBitmap writes before the rows of a width x height picture, so
// that its rows can follow from wherever they are kept. Fails as encodeAlphaBitmap does
// for a picture of no pixels or too many for the headers to count.
std::vector<std::uint8_t> alphaBitmapHeaders(int width, int height);

// One row of `width` RGBA pixels as encodeAlphaBitmap stores it (blue, green, red, alpha),
// into `out`, width * 4 bytes.
void putAlphaBitmapRow(const std::uint8_t* rgba, int width, std::uint8_t* out);

}  // namespace tarvello
