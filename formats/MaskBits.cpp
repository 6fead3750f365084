/*
 * Reads rows of an icon's AND mask picture: MaskRow::of wraps one stored row of a 1-bit mask, and
 * readMaskRow turns a row into one byte a pixel, from bits or, at other depths, from colours.
 */
#include "formats/MaskBits.h"

#include <algorithm>
#include <cassert>

#include "graphics/Limits.h"

namespace tarvello {

MaskRow MaskRow::of(const Surface& mask, int y) {
  assert(mask.bitsPerPixel() == 1 && y >= 0 && y < mask.height());
  return MaskRow({mask.scanLine(y), static_cast<std::size_t>(limits::rowStride(mask.width(), 1))});
}

void readMaskRow(const Surface* mask, int y, std::vector<std::uint8_t>& masked) {
  // Cleared first, so each early return and each skipped zero byte leaves its pixels unmasked.
  std::fill(masked.begin(), masked.end(), 0);
  if (!mask || y < 0 || y >= mask->height()) return;
  const int width = std::min(static_cast<int>(masked.size()), mask->width());
  if (mask->bitsPerPixel() == 1) {
    const MaskRow row = MaskRow::of(*mask, y);
    const std::uint8_t* bytes = mask->scanLine(y);
    for (int x = 0; x < width; x += 8) {
      // Most of a large mask is whole bytes of clear bits: those are passed over.
      if (bytes[x >> 3] == 0) continue;
      for (int b = x; b < std::min(x + 8, width); ++b) masked[b] = row.set(b) ? 1 : 0;
    }
    return;
  }
  std::vector<Argb> colors(static_cast<std::size_t>(mask->width()));
  readRow(*mask, y, colors.data());
  // Only the colour bits are tested, so 0xFF000000 stays clear whatever its top byte.
  for (int x = 0; x < width; ++x) masked[x] = (colors[x] & 0x00FFFFFF) != 0 ? 1 : 0;
}

}  // namespace tarvello
