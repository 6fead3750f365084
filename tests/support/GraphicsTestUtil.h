// Small helpers for the graphics tests: headers of a given layout and whole-picture reads.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Errors.h"
#include "graphics/Gdi.h"

namespace tarvello::test {

// The code a creator's refusal carries (ENOMEM, or 0 for a layout it does not have), or -1
// when `make` made something instead.
template <typename Make>
int refusalCode(Make make) {
  try {
    make();
  } catch (const EOutOfResources& refused) {
    return refused.errorCode();
  }
  return -1;
}

inline RGBQUAD quad(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RGBQUAD q;
  q.rgbRed = r;
  q.rgbGreen = g;
  q.rgbBlue = b;
  return q;
}

// A header for width x height (negative for top-down) at `bits` with BI_RGB.
inline BITMAPINFO header(int width, int height, int bits, std::vector<RGBQUAD> table = {}) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
  info.bmiColors = std::move(table);
  return info;
}

inline BITMAPINFO fieldsHeader(int width, int height, int bits, std::uint32_t red,
                               std::uint32_t green, std::uint32_t blue) {
  BITMAPINFO info = header(width, height, bits);
  info.bmiHeader.biCompression = BI_BITFIELDS;
  info.bmiMasks = {red, green, blue};
  return info;
}

// Every pixel of a surface, top row first.
inline std::vector<Argb> pixelsOf(const Surface& surface) {
  std::vector<Argb> all(static_cast<std::size_t>(surface.width()) *
                        static_cast<std::size_t>(surface.height()));
  for (int y = 0; y < surface.height(); ++y) {
    readRow(surface, y, all.data() + static_cast<std::size_t>(y) * surface.width());
  }
  return all;
}

// Fills a surface from colours given top row first.
inline void fill(Surface& surface, const std::vector<Argb>& colors) {
  for (int y = 0; y < surface.height(); ++y) {
    writeRow(surface, y, colors.data() + static_cast<std::size_t>(y) * surface.width());
  }
}

inline std::vector<std::uint8_t> bytesOf(const Surface& surface) {
  return {surface.bits(), surface.bits() + surface.byteSize()};
}

}  // namespace tarvello::test
