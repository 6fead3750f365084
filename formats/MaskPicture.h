// The mask picture of a decoded icon, read the way an icon file's mask bits are, and the
// whole picture read as RGBA.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/ico/MaskBits.h"
#include "graphics/Gdi.h"
#include "image/Rgba.h"

namespace tarvello {

// The row y of a 1-bit mask picture.
MaskRow maskRowOf(const Surface& mask, int y);

// Which of the first masked.size() pixels of row y of an icon's mask picture are masked,
// one byte (1 or 0) a pixel; returns whether any is. A 1-bit mask is taken by its bits; a
// mask of another depth masks where it is not black. No mask, a row it does not have and
// pixels past its width are all clear.
bool readMaskRow(const Surface* mask, int y, std::vector<std::uint8_t>& masked);

// Every pixel of an icon picture as straight RGBA: the picture's opacity where it carries
// one, else opaque where the mask is clear and fully transparent where it is set (an
// inverting pixel, mask set over a colour other than black, cannot be shown by RGBA and
// comes out transparent with its colour kept).
RgbaImage iconPictureToRgba(const IconPicture& picture);

}  // namespace tarvello
