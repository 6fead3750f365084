// macOS icon files written from RGBA pictures: the elements of each size and the file
// that holds them behind its table of contents.
#pragma once

#include <cstdint>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// One element to be written: its code and its data, without the header.
struct IcnsChunk {
  std::uint32_t code = 0;
  std::vector<std::uint8_t> data;
};

// The elements a square picture of a writable side is stored as, in the order of
// icnsCodesForSide: classic images as runs with their masks, the rest as one PNG stream
// (deflated by libdeflate) shared by every type of that side. A picture that is not square, or of a side no type
// holds, fails with EInvalidGraphic "Bitmap image is not valid".
std::vector<IcnsChunk> encodeIcnsElements(const RgbaImage& picture);

// The red, green and blue channels of a classic image as runs, the first behind four zero
// bytes for it32. The runs never come to exactly three bytes a pixel, which readers take
// for data stored plainly.
std::vector<std::uint8_t> packIcnsRgb(const RgbaImage& picture, bool it32);

// A classic image's mask: the picture's alpha, a byte a pixel.
std::vector<std::uint8_t> icnsMask(const RgbaImage& picture);

// The whole file: its header, a table of contents listing every element, then the
// elements in the order given. A file past 4 GiB fails with EInvalidGraphic "Bitmap
// image is not valid".
std::vector<std::uint8_t> assembleIcns(const std::vector<IcnsChunk>& chunks);

}  // namespace tarvello
