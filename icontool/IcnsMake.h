// Making one macOS icon (.icns) of several sizes out of the art of one or more pictures.
#pragma once

#include <cstddef>
#include <vector>

#include "icontool/IconMake.h"

namespace tarvello {

// The sizes of the `macos` preset: every side the desktop draws from 16 points up to
// 512 points at twice the density.
inline const std::vector<int> kMacosSizes = {16, 32, 64, 128, 256, 512, 1024};

// The file for the art of the sources at `sizes` (each one of icnsWritableSides(); given
// twice counts once), smallest first, each stored as icnsCodesForSide() says. Each size is
// taken as makeIcon takes it: the first picture of exactly that side untouched, else drawn
// by the first drawable art, else resampled from the smallest larger picture, else (with a
// warning) scaled up from the largest; pictures that are not square are centred on a
// transparent square first. Pictures read a row at a time are read once, as they are
// resampled, and held whole only when a side is the picture itself. No art, no sizes or a side no type holds fail with EInvalidGraphic
// "Bitmap image is not valid"; a picture whose rows fail to read fails as they do, and
// then, when failedArt is given, the position in `art` of its source is put there. Sizes
// are made on every core; the same art and sizes always give the same bytes.
MadeIcon makeIcns(std::vector<Art> art, const std::vector<int>& sizes,
                  std::size_t* failedArt = nullptr);

}  // namespace tarvello
