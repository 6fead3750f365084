#include "base/Contract.h"
#include "graphics/Gdi.h"
#include "codecs/bmp/PixelLayout.h"

namespace tarvello {

namespace {

RGBQUAD rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RGBQUAD q;
  q.rgbRed = r;
  q.rgbGreen = g;
  q.rgbBlue = b;
  return q;
}

// The sixteen colours every display has, in the order their indexes are known by.
std::vector<RGBQUAD> standardColors() {
  return {rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
          rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(192, 192, 192),
          rgb(128, 128, 128), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
          rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)};
}

}  // namespace

// At 8 bits: the sixteen standard colours at 0-15, a 6 x 6 x 6 cube of the levels 0, 51,
// 102, 153, 204 and 255 at 16-231 (red slowest, blue fastest), and 24 grays 8, 18, ..., 238
// at 232-255, which fall between the cube's own grays. The cube repeats a few of the
// sixteen; the nearest-colour rule prefers the lower index, so those repeats never win.
std::vector<RGBQUAD> displayColorTable(int depth) {
  switch (depth) {
    case 1:
      return {rgb(0, 0, 0), rgb(255, 255, 255)};
    case 4:
      return standardColors();
    case 8: {
      std::vector<RGBQUAD> table = standardColors();
      table.reserve(256);
      for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
          for (int b = 0; b < 6; ++b) {
            table.push_back(rgb(static_cast<std::uint8_t>(r * 51),
                                static_cast<std::uint8_t>(g * 51),
                                static_cast<std::uint8_t>(b * 51)));
          }
        }
      }
      for (int i = 0; i < 24; ++i) {
        auto v = static_cast<std::uint8_t>(8 + i * 10);
        table.push_back(rgb(v, v, v));
      }
      return table;
    }
    default:
      return {};
  }
}

void readRow(const Surface& surface, int y, Argb* out) {
  expects(y >= 0 && y < surface.height(), "readRow of a row outside the picture");
  pixels::RowReader reader(surfaceLayout(surface));
  reader.read(surface.scanLine(y), 0, surface.width(), out);
}

void writeRow(Surface& surface, int y, const Argb* in) {
  expects(y >= 0 && y < surface.height(), "writeRow of a row outside the picture");
  pixels::RowWriter writer(surfaceLayout(surface));
  writer.write(surface.scanLine(y), 0, surface.width(), in);
}

Argb getPixel(const Surface& surface, int x, int y) {
  if (x < 0 || y < 0 || x >= surface.width() || y >= surface.height()) return 0;
  pixels::RowReader reader(surfaceLayout(surface));
  Argb color = 0;
  reader.read(surface.scanLine(y), x, 1, &color);
  return color;
}

}  // namespace tarvello
