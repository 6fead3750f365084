/*
 * Keeps a JPEG stream and decodes it once, on demand, into a JpegPicture. The constructor only
 * reads the header. picture() decodes under the limits in force, to a quantised palette or to RGB,
 * and caches the result, so the depth passed on later calls is ignored.
 */
#include "ui/JpegLogo.h"

#include <utility>

#include "base/Limits.h"
#include "codecs/jpeg/Jpeg.h"

namespace tarvello {

JpegLogo::JpegLogo(std::vector<std::uint8_t> stream) : stream_(std::move(stream)) {
  readJpegSize(stream_);
}

const JpegPicture& JpegLogo::picture(int displayDepth) {
  if (picture_) return *picture_;
  const limits::Limits caps = limits::Limits::inForce();
  JpegPicture decoded;
  if (displayDepth <= 8) {
    JpegPalettePicture palette = decodeJpegPalette(stream_, caps, kLogoPaletteColours);
    decoded.width = palette.width;
    decoded.height = palette.height;
    decoded.pixels = std::move(palette.indexes);
    decoded.colormap = std::move(palette.palette);
  } else {
    const RgbaImage rgba = decodeJpeg(stream_, caps);
    decoded.width = rgba.width;
    decoded.height = rgba.height;
    // The logo is opaque: its fourth bytes carry nothing.
    decoded.pixels.resize(rgba.rgba.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i < rgba.rgba.size(); i += 4, o += 3) {
      decoded.pixels[o] = rgba.rgba[i];
      decoded.pixels[o + 1] = rgba.rgba[i + 1];
      decoded.pixels[o + 2] = rgba.rgba[i + 2];
    }
  }
  picture_ = std::move(decoded);
  return *picture_;
}

}  // namespace tarvello
