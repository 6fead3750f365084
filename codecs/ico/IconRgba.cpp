#include "codecs/ico/IconRgba.h"

#include <vector>

#include "base/Errors.h"
#include "codecs/ico/MaskBits.h"
#include "formats/MaskPicture.h"
#include "io/ByteReader.h"
#include "codecs/png/Png.h"

namespace tarvello {

std::optional<ImageSize> iconImageSize(std::span<const std::uint8_t> file,
                                       const ICONDIRENTRY& entry) {
  if (entry.dwImageOffset >= file.size()) return std::nullopt;
  const std::span<const std::uint8_t> data = file.subspan(entry.dwImageOffset);
  try {
    if (hasPngSignature(data)) {
      // The first chunk of every PNG stream is IHDR: its width and height are big-endian.
      ByteReader reader(data);
      reader.skip(16);
      std::uint8_t raw[8];
      reader.bytes(raw, sizeof raw);
      const std::uint32_t width = pngNumber(raw);
      const std::uint32_t height = pngNumber(raw + 4);
      if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        return std::nullopt;
      }
      return ImageSize{static_cast<int>(width), static_cast<int>(height)};
    }
    ByteReader reader(data);
    reader.skip(4);
    const std::int32_t width = reader.i32();
    const std::int32_t height = reader.i32();
    if (width <= 0 || height <= 1) return std::nullopt;
    return ImageSize{width, height / 2};
  } catch (const EReadError&) {
    return std::nullopt;
  }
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

RgbaImage decodeIconEntryRgba(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry) {
  const std::optional<ImageSize> size = iconImageSize(file, entry);
  if (!size) throw EInvalidGraphic(kIconImageNotValid);
  return iconPictureToRgba(*decodeIconImage(file, entry, size->width, size->height));
}

}  // namespace tarvello
