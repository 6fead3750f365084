// A colour seen through its opacity over a background, worked out one way wherever a
// partly opaque pixel is drawn or flattened.
#pragma once

#include <cstdint>

#include "image/Color.h"

namespace tarvello {

// One channel level (0 to 255) seen through opacity `alpha` (0 to 255) over the level
// `background`, rounded to the nearest level: again 0 to 255.
inline constexpr std::uint32_t blendLevel(std::uint32_t level, std::uint32_t background,
                                          std::uint32_t alpha) {
  return (level * alpha + background * (255 - alpha) + 127) / 255;
}

// The red, green and blue of `color` seen through opacity `alpha` (0 to 255) over those of
// `background`, as 0x00RRGGBB. A pixel's whole colour is made at once, with no narrowing
// of each level on the way: this runs once for each partly opaque pixel.
inline constexpr Argb blendOver(Argb color, Argb background, std::uint32_t alpha) {
  return (blendLevel((color >> 16) & 0xFF, (background >> 16) & 0xFF, alpha) << 16) |
         (blendLevel((color >> 8) & 0xFF, (background >> 8) & 0xFF, alpha) << 8) |
         blendLevel(color & 0xFF, background & 0xFF, alpha);
}

}  // namespace tarvello
