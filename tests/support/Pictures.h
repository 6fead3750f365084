// Small bitmap and icon files and RGBA art made in memory, for driving the commands end
// to end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/Gdi.h"
#include "image/Rgba.h"

namespace tarvello::test {

// The colour of pixel (x, y), counted from the top-left corner, as 0xAARRGGBB.
using PixelFunction = std::function<Argb(int x, int y)>;

// A 24-bit bottom-up bitmap file.
std::vector<std::uint8_t> bitmapFile24(int width, int height, const PixelFunction& pixel);

// An icon file of one 32-bit image of width x height: colour and alpha from `pixel`,
// the AND mask set where `transparent` says so.
std::vector<std::uint8_t> iconFile32(int width, int height, const PixelFunction& pixel,
                                     const std::function<bool(int x, int y)>& transparent);

// Soft-edged art on a side x side square: a disc over gradients, so every size made from
// it differs, alpha is partial at the rim and there are colours enough to need a real
// palette.
RgbaImage drawnArt(int side);

}  // namespace tarvello::test
