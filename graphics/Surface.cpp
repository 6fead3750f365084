#include "graphics/Gdi.h"
#include "graphics/Limits.h"

namespace tarvello {

Surface::Surface(SurfaceKind kind, const BITMAPINFO& info)
    : kind_(kind),
      width_(info.bmiHeader.biWidth),
      height_(info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight),
      bitsPerPixel_(info.bmiHeader.biBitCount),
      topDown_(info.bmiHeader.biHeight < 0),
      compression_(info.bmiHeader.biCompression),
      masks_(info.bmiMasks),
      colors_(info.bmiColors),
      stride_(static_cast<std::size_t>(limits::rowStride(width_, bitsPerPixel_))),
      pixels_(stride_ * static_cast<std::size_t>(height_)) {}

std::uint8_t* Surface::scanLine(int y) {
  int row = topDown_ ? y : height_ - 1 - y;
  return pixels_.data() + static_cast<std::size_t>(row) * stride_;
}

const std::uint8_t* Surface::scanLine(int y) const {
  int row = topDown_ ? y : height_ - 1 - y;
  return pixels_.data() + static_cast<std::size_t>(row) * stride_;
}

BITMAPINFO Surface::info() const {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = topDown_ ? -height_ : height_;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bitsPerPixel_);
  info.bmiHeader.biCompression = compression_;
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(pixels_.size());
  info.bmiMasks = masks_;
  info.bmiColors = colors_;
  return info;
}

}  // namespace tarvello
