// The picture the icon tools work in: straight red, green, blue and alpha bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvello {

// A picture of width x height pixels, top row first, four bytes each (red, green,
// blue, alpha; alpha 255 is opaque).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace tarvello
