#include "formats/MaskPicture.h"

#include <algorithm>
#include <cassert>

#include "base/Limits.h"

namespace tarvello {

MaskRow maskRowOf(const Surface& mask, int y) {
  assert(mask.bitsPerPixel() == 1 && y >= 0 && y < mask.height());
  return MaskRow({mask.scanLine(y), static_cast<std::size_t>(limits::rowStride(mask.width(), 1))});
}

bool readMaskRow(const Surface* mask, int y, std::vector<std::uint8_t>& masked) {
  std::fill(masked.begin(), masked.end(), 0);
  if (!mask || y < 0 || y >= mask->height()) return false;
  const int width = std::min(static_cast<int>(masked.size()), mask->width());
  bool any = false;
  if (mask->bitsPerPixel() == 1) {
    const std::uint8_t* bytes = mask->scanLine(y);
    // Most rows of a large mask have no bit set: one pass over the row's bytes, which the
    // compiler runs many bytes at a time, tells so.
    std::uint8_t anySet = 0;
    for (int i = 0; i < (width + 7) / 8; ++i) anySet |= bytes[i];
    if (anySet == 0) return false;
    for (int x = 0; x < width; x += 8) {
      const std::uint8_t byte = bytes[x >> 3];
      // Whole bytes of clear bits are passed over.
      if (byte == 0) continue;
      const int count = std::min(8, width - x);
      if (count == 8) {
        // A whole byte: a loop of fixed length the compiler unrolls.
        for (int b = 0; b < 8; ++b) masked[x + b] = maskBitOf(byte, b) ? 1 : 0;
      } else {
        for (int b = 0; b < count; ++b) masked[x + b] = maskBitOf(byte, b) ? 1 : 0;
      }
      // The byte's pixels inside the width are its high `count` bits.
      any = any || (byte >> (8 - count)) != 0;
    }
    return any;
  }
  std::vector<Argb> colors(static_cast<std::size_t>(mask->width()));
  readRow(*mask, y, colors.data());
  for (int x = 0; x < width; ++x) {
    masked[x] = (colors[x] & 0x00FFFFFF) != 0 ? 1 : 0;
    any = any || masked[x] != 0;
  }
  return any;
}

RgbaImage iconPictureToRgba(const IconPicture& picture) {
  RgbaImage image;
  image.width = picture.width();
  image.height = picture.height();
  const auto width = static_cast<std::size_t>(image.width);
  image.rgba.resize(width * static_cast<std::size_t>(image.height) * 4);
  std::vector<Argb> colors(width, makeArgb(0, 0, 0));
  std::vector<std::uint8_t> masked(width, 0);
  for (int y = 0; y < image.height; ++y) {
    if (picture.color) readRow(*picture.color, y, colors.data());
    if (picture.alpha.empty()) readMaskRow(picture.mask.get(), y, masked);
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      const Argb color = colors[x];
      out[4 * x] = static_cast<std::uint8_t>(color >> 16);
      out[4 * x + 1] = static_cast<std::uint8_t>(color >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(color);
      out[4 * x + 3] = !picture.alpha.empty()
                           ? picture.alpha[static_cast<std::size_t>(y) * width + x]
                           : (masked[x] != 0 ? 0 : 255);
    }
  }
  return image;
}

}  // namespace tarvello
