#include "ui/Preview.h"

#include <cstring>
#include <vector>

#include "graphics/Errors.h"
#include "graphics/Gdi.h"

namespace tarvello {

namespace {

// A top-down 32-bit surface, so its rows come out in the order QImage keeps them.
std::unique_ptr<Surface> makeFace(int side, QColor background) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biBitCount = 32;
  int errorCode = 0;
  std::unique_ptr<Surface> face = CreateDIBSection(info, errorCode);
  if (!face) throw EOutOfResources(errorCode);
  const std::vector<Argb> row(static_cast<std::size_t>(side),
                              makeArgb(static_cast<std::uint8_t>(background.red()),
                                       static_cast<std::uint8_t>(background.green()),
                                       static_cast<std::uint8_t>(background.blue())));
  for (int y = 0; y < side; ++y) writeRow(*face, y, row.data());
  return face;
}

QImage toImage(const Surface& face) {
  QImage image(face.width(), face.height(), QImage::Format_RGB32);
  for (int y = 0; y < face.height(); ++y) {
    const std::uint8_t* source = face.scanLine(y);
    auto* target = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < face.width(); ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
      // The fourth byte of a 32-bit row carries no colour; QImage wants it opaque.
      target[x] = pixel | 0xFF000000u;
    }
  }
  return image;
}

}  // namespace

QImage renderPreview(Picture& picture, QColor background, int side) {
  if (picture.empty()) return {};
  if (const TBitmap* bitmap = picture.bitmap()) {
    if (bitmap->Empty()) return {};
    std::unique_ptr<Surface> face = makeFace(side, background);
    // The copy is clipped to the face, so a large picture costs only its visible corner.
    BitBlt(*face, 0, 0, side, side, *bitmap->surface(), 0, 0, SRCCOPY);
    return toImage(*face);
  }
  TIcon* icon = picture.icon();
  const IconPicture* handle = icon->Handle();
  if (!handle) return {};
  std::unique_ptr<Surface> face = makeFace(side, background);
  DrawIconEx(*face, 0, 0, *handle, 0, 0, DI_NORMAL);
  return toImage(*face);
}

}  // namespace tarvello
