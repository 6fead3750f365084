#include "conversion/PreviewFace.h"

#include <cstring>

#include "graphics/Gdi.h"

namespace tarvello {

namespace {

// A top-down 32-bit surface, so its rows come out in the order the face keeps them.
std::unique_ptr<Surface> makeSurface(int side, std::uint32_t background) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biBitCount = 32;
  std::unique_ptr<Surface> surface = CreateDIBSection(info);
  const std::vector<Argb> row(static_cast<std::size_t>(side), background | 0xFF000000u);
  for (int y = 0; y < side; ++y) writeRow(*surface, y, row.data());
  return surface;
}

PreviewFace faceOf(const Surface& surface) {
  PreviewFace face;
  face.side = surface.width();
  face.pixels.resize(static_cast<std::size_t>(surface.width()) * surface.height());
  for (int y = 0; y < surface.height(); ++y) {
    const std::uint8_t* source = surface.scanLine(y);
    std::uint32_t* target = face.pixels.data() + static_cast<std::size_t>(y) * surface.width();
    for (int x = 0; x < surface.width(); ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
      // The fourth byte of a 32-bit row carries no colour; a face is opaque.
      target[x] = pixel | 0xFF000000u;
    }
  }
  return face;
}

}  // namespace

PreviewFace composePreview(Picture& picture, std::uint32_t background, int side) {
  if (picture.empty()) return {};
  if (const TBitmap* bitmap = picture.bitmap()) {
    if (bitmap->Empty()) return {};
    std::unique_ptr<Surface> surface = makeSurface(side, background);
    // The copy is clipped to the face, so a large picture costs only its visible corner.
    BitBlt(*surface, 0, 0, side, side, *bitmap->surface(), 0, 0, SRCCOPY);
    return faceOf(*surface);
  }
  TIcon* icon = picture.icon();
  const IconPicture* handle = icon->Handle();
  if (!handle) return {};
  std::unique_ptr<Surface> surface = makeSurface(side, background);
  DrawIconEx(*surface, 0, 0, *handle, 0, 0, DI_NORMAL);
  return faceOf(*surface);
}

}  // namespace tarvello
