// How a preview shows its picture: the visible corner of the picture composed over the
// window's background, the way the desktop draws bitmaps and icons.
#pragma once

#include <QColor>
#include <QImage>

#include "conversion/Picture.h"

namespace tarvello {

// The side of a preview box in pixels.
inline constexpr int kPreviewSide = 128;

// The face of a preview of `side` x `side` pixels: `background` everywhere, then the
// picture at its own size from the top-left corner, clipped; a bitmap is copied opaque,
// an icon is drawn through its mask (the background shows where the mask is set, and is
// inverted where the colour there is not black). Only the visible pixels are converted.
// A null image for an empty picture. Decoding an icon's picture may fail here.
QImage renderPreview(Picture& picture, QColor background, int side = kPreviewSide);

}  // namespace tarvello
