// The 40-byte info header that bitmap files and the bitmap images of icon files share:
// read and written in one place.
#pragma once

#include <cstdint>
#include <vector>

#include "io/ByteReader.h"
#include "codecs/bmp/Bmp.h"

namespace tarvello {

// Bytes of the info header; longer headers (with masks, colour space, profile) begin with it.

// The fields after the size word, which the caller has read already (it decides what kind of
// header follows) and passes as `size`; 36 bytes are read.
BITMAPINFOHEADER readInfoHeaderFields(ByteReader& in, std::uint32_t size);

// The whole header, size word first; the size written is `h.biSize`.
void putInfoHeader(std::vector<std::uint8_t>& out, const BITMAPINFOHEADER& h);

}  // namespace tarvello
