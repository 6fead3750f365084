// The packed colour every conversion passes through.
#pragma once

#include <cstdint>

namespace tarvello {

// A colour packed as 0xAARRGGBB: the in-memory form every conversion passes through.
using Argb = std::uint32_t;

inline constexpr Argb makeArgb(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t a = 255) {
  return (Argb{a} << 24) | (Argb{r} << 16) | (Argb{g} << 8) | Argb{b};
}

}  // namespace tarvello
