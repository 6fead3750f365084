#include "ui/Preview.h"

#include <cstring>

#include "conversion/PreviewFace.h"

namespace tarvello {

QImage renderPreview(Picture& picture, QColor background, int side) {
  const PreviewFace face = composePreview(picture, background.rgb() & 0x00FFFFFFu, side);
  if (face.side == 0) return {};
  // The face's pixels are already in the layout of a 32-bit QImage, row by row.
  QImage image(face.side, face.side, QImage::Format_RGB32);
  for (int y = 0; y < face.side; ++y) {
    std::memcpy(image.scanLine(y), face.pixels.data() + static_cast<std::size_t>(y) * face.side,
                static_cast<std::size_t>(face.side) * 4);
  }
  return image;
}

}  // namespace tarvello
