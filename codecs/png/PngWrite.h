// PNG streams written from red-green-blue-alpha pictures: icon entries and extracted images.
#pragma once

#include <cstdint>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// A complete PNG stream of the picture: 8-bit RGBA (colour type 6), not interlaced, with
// no time stamp or other chunk that could differ between runs, so the same picture always
// gives the same bytes. A picture of no pixels, or whose pixel buffer does not match its
// size, fails with EInvalidGraphic "Bitmap image is not valid". A large picture is
// compressed on several threads at once; the bytes do not depend on how many.
std::vector<std::uint8_t> encodePng(const RgbaImage& image);

}  // namespace tarvello
