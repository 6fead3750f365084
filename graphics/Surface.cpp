#include <cstdint>
#include <cstring>

#include "base/Limits.h"
#include "graphics/Gdi.h"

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
      byteSize_(stride_ * static_cast<std::size_t>(height_)),
      pixels_(byteSize_, LargeBuffer::Fill::Zero) {}

Surface::Surface(const Surface& other)
    : kind_(other.kind_),
      width_(other.width_),
      height_(other.height_),
      bitsPerPixel_(other.bitsPerPixel_),
      topDown_(other.topDown_),
      compression_(other.compression_),
      masks_(other.masks_),
      colors_(other.colors_),
      stride_(other.stride_),
      byteSize_(other.byteSize_),
      // Every byte is copied over at once.
      pixels_(byteSize_, LargeBuffer::Fill::Uninitialised) {
  if (byteSize_ > 0) std::memcpy(pixels_.data(), other.pixels_.data(), byteSize_);
}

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
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(byteSize_);
  info.bmiMasks = masks_;
  info.bmiColors = colors_;
  return info;
}

}  // namespace tarvello
