#include "icontool/Sources.h"

#include <algorithm>
#include <cerrno>

#include "formats/Bitmap.h"
#include "base/Errors.h"
#include "formats/IconFile.h"
#include "codecs/ico/IconRgba.h"
#include "io/Stream.h"
#include "io/ByteReader.h"
#include "graphics/Display.h"
#include "base/Limits.h"
#include "codecs/bmp/PixelLayout.h"
#include "codecs/png/Png.h"

namespace tarvello {

namespace {

// The alpha mask follows the red, green and blue masks in every header of 56 bytes or more.
constexpr std::uint32_t kHeaderWithAlphaMask = 56;
constexpr std::size_t kAlphaMaskAt = kFileHeaderSize + 52;

// The alpha mask a bitmap file's header gives for its bit fields, or 0 when it has none.
std::uint32_t bitmapAlphaMask(std::span<const std::uint8_t> file) {
  ByteReader reader(file, true);
  reader.seek(kFileHeaderSize);
  const std::uint32_t headerSize = reader.u32();
  if (headerSize < kHeaderWithAlphaMask) return 0;
  reader.seek(kFileHeaderSize + 14);
  const std::uint16_t bitCount = reader.u16();
  const std::uint32_t compression = reader.u32();
  if (compression != BI_BITFIELDS || (bitCount != 16 && bitCount != 32)) return 0;
  reader.seek(kAlphaMaskAt);
  return reader.u32();
}

}  // namespace

PictureFileKind pictureFileKind(std::span<const std::uint8_t> file) {
  if (hasPngSignature(file)) return PictureFileKind::Png;
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return PictureFileKind::Bitmap;
  // Reserved word 0, type 1 (icon) or 2 (cursor), then at least one image.
  if (file.size() >= kIconDirSize && file[0] == 0 && file[1] == 0 &&
      (file[2] == 1 || file[2] == 2) && file[3] == 0 && (file[4] != 0 || file[5] != 0)) {
    return PictureFileKind::Icon;
  }
  return PictureFileKind::Unknown;
}

RgbaImage readBitmapRgba(std::span<const std::uint8_t> file) {
  // Run-length pictures are decoded into the display's layout; a true-colour one keeps
  // their colours exact.
  ScopedDisplay trueColour(Display{});
  MemoryStream stream(std::vector<std::uint8_t>(file.begin(), file.end()));
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  const Surface* surface = bitmap.surface();
  if (!surface) throw EInvalidGraphic(kBitmapImageNotValid);

  // Four bytes a pixel can be far more than the bitmap's own storage at one bit a pixel.
  if (!limits::storageAllowed(surface->width(), surface->height(), 32)) {
    throw EOutOfResources(ENOMEM);
  }
  RgbaImage image;
  image.width = surface->width();
  image.height = surface->height();
  const auto width = static_cast<std::size_t>(image.width);
  image.rgba.resize(width * static_cast<std::size_t>(image.height) * 4);
  const std::uint32_t alphaMask = surface->kind() == SurfaceKind::Dib ? bitmapAlphaMask(file) : 0;
  const pixels::Channel alphaChannel(alphaMask);
  const int bytesPerPixel = surface->bitsPerPixel() / 8;
  std::vector<Argb> row(width);
  for (int y = 0; y < image.height; ++y) {
    readRow(*surface, y, row.data());
    const std::uint8_t* bits = surface->scanLine(y);
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      out[4 * x] = static_cast<std::uint8_t>(row[x] >> 16);
      out[4 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(row[x]);
      std::uint8_t alpha = 255;
      if (alphaMask != 0) {
        std::uint32_t pixel = 0;
        for (int b = 0; b < bytesPerPixel; ++b) {
          pixel |= std::uint32_t{bits[x * bytesPerPixel + b]} << (8 * b);
        }
        alpha = alphaChannel.read(pixel);
      }
      out[4 * x + 3] = alpha;
    }
  }
  return image;
}

RgbaImage readPngRgba(std::span<const std::uint8_t> file) {
  // IHDR's sides are read here so a picture over the cap is named as such, not as damage.
  if (file.size() >= 24 && hasPngSignature(file)) {
    // Colour type and depth do not matter here: IHDR's width and height come first.
    const std::uint32_t width = pngNumber(file.data() + 16);
    const std::uint32_t height = pngNumber(file.data() + 20);
    if (width > limits::kMaxPngDimension || height > limits::kMaxPngDimension) {
      throw EInvalidGraphic(kPngTooLarge);
    }
  }
  try {
    return decodePng(file, file.size());
  } catch (const EInvalidGraphic&) {
    throw EInvalidGraphic(kPngNotValid);
  }
}

std::vector<RgbaImage> readIconArt(std::span<const std::uint8_t> file) {
  if (file.size() < kIconDirSize) throw EInvalidGraphic(kIconImageNotValid);
  ByteReader header(file);
  header.skip(4);
  const std::uint16_t count = header.u16();
  if (count == 0 || file.size() < kIconDirSize + std::size_t{count} * kIconDirEntrySize) {
    throw EInvalidGraphic(kIconImageNotValid);
  }
  struct Choice {
    ImageSize size;
    std::size_t index;
    int bits;
  };
  std::vector<Choice> chosen;
  for (std::size_t i = 0; i < count; ++i) {
    const ICONDIRENTRY entry = readIconEntry(file, i);
    const std::optional<ImageSize> size = iconImageSize(file, entry);
    if (!size) throw EInvalidGraphic(kIconImageNotValid);
    const bool png = hasPngSignature(file.subspan(entry.dwImageOffset));
    // A cursor's directory keeps its hotspot where the bit count would be, so the depth
    // is read from the image's own header.
    int bits = 32;
    if (!png) {
      ByteReader image(file.subspan(entry.dwImageOffset), true);
      image.skip(14);
      bits = image.u16();
    }
    auto same = std::find_if(chosen.begin(), chosen.end(),
                             [&](const Choice& c) { return c.size == *size; });
    if (same == chosen.end()) {
      chosen.push_back({*size, i, bits});
    } else if (bits > same->bits) {
      *same = {*size, i, bits};
    }
  }
  // Colours pass through the display in force; a true-colour one keeps them exact.
  ScopedDisplay trueColour(Display{});
  std::vector<RgbaImage> art;
  art.reserve(chosen.size());
  for (const Choice& c : chosen) {
    art.push_back(decodeIconEntryRgba(file, readIconEntry(file, c.index)));
  }
  return art;
}

std::vector<RgbaImage> readPictureArt(std::span<const std::uint8_t> file) {
  switch (pictureFileKind(file)) {
    case PictureFileKind::Bitmap:
      return {readBitmapRgba(file)};
    case PictureFileKind::Png:
      return {readPngRgba(file)};
    case PictureFileKind::Icon:
      return readIconArt(file);
    case PictureFileKind::Unknown:
      break;
  }
  throw EInvalidGraphic(kNotAPicture);
}

}  // namespace tarvello
