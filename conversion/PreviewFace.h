// What a preview box shows of its picture, composed here so the window only has to show it.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion/Picture.h"

namespace tarvello {

// A finished square of side x side pixels, top row first, each 0xFFRRGGBB.
struct PreviewFace {
  int side = 0;
  std::vector<std::uint32_t> pixels;
};

// The face of a preview of `side` x `side` pixels: `background` (0xRRGGBB) everywhere,
// then the picture at its own size from the top-left corner, clipped; a bitmap is copied
// opaque, an icon is drawn through its mask (the background shows where the mask is set,
// and is inverted where the colour there is not black). Only the visible pixels are
// converted. An empty face (side 0) for an empty picture. Decoding an icon's picture may
// fail here.
PreviewFace composePreview(Picture& picture, std::uint32_t background, int side);

}  // namespace tarvello
