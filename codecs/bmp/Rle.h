// Decoding of run-length bitmap data (BI_RLE8, BI_RLE4) into one index byte per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvello::rle {

// The indexes of a width x height picture, bottom row first, one byte per pixel and no
// padding. Pixels the data never sets stay 0. Runs are cut at the row's end, and a delta
// past it stops at it; a delta or end of line past the last row, an end-of-bitmap escape
// or data that ends early stops the decoding; nothing past `size` bytes is read. The
// caller checks the storage limits for width x height bytes first.
std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size, int width, int height,
                                 bool fourBits);

}  // namespace tarvello::rle
