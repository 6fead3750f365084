// The PNG format's vocabulary, and PNG streams decoded into red-green-blue-alpha pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/Limits.h"
#include "image/Rgba.h"

namespace tarvello {

// Eight bytes that open every PNG stream.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG's numbers, most significant byte first: the four at `bytes`.
inline std::uint32_t pngNumber(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Whether `data` begins with the PNG signature.
bool hasPngSignature(std::span<const std::uint8_t> data);

// Decodes a PNG stream of `length` bytes whose first bytes are `present` (a stream cut
// short by the end of its file reads as zeros past what is present), brought to width x
// height by the nearest-pixel pick of StretchBlt (0 0: its own size). Only the rows that
// size shows are kept. Every colour type and depth comes out as 8-bit RGBA. A malformed stream
// fails with EInvalidGraphic "Icon image is not valid"; one larger than `maxSide` on a side or
// than the pixel cap fails with EInvalidGraphic naming its size and the limit; a size that cannot
// be stored with EOutOfResources.
RgbaImage decodePng(std::span<const std::uint8_t> present, std::uint64_t length, int width = 0,
                    int height = 0, std::int64_t maxSide = limits::kMaxPngDimension);

}  // namespace tarvello
