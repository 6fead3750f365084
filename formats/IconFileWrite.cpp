#include <algorithm>
#include <cerrno>

#include "formats/FormatErrors.h"
#include "formats/IconFile.h"
#include "formats/InfoHeader.h"
#include "formats/Stream.h"
#include "graphics/Errors.h"
#include "graphics/Limits.h"
#include "graphics/Quantize.h"

namespace tarvello {

namespace {

constexpr std::uint32_t kWrittenHeaderSize = 40;
constexpr std::uint16_t kWrittenBitCount = 4;
constexpr std::size_t kWrittenColors = 16;
// Directory plus header plus table: where the XOR rows begin.
constexpr std::uint32_t kImageOffset = kIconDirSize + kIconDirEntrySize;
constexpr Argb kBlack = 0;
// Below this opacity a pixel is transparent, as the decoder makes the mask of an alpha image.
constexpr std::uint8_t kVisibleAlpha = 128;

// Which pixels of row y the mask marks transparent, one byte a pixel. Masks are read a
// row at a time: a large picture's mask is mostly whole bytes of clear bits.
void readMaskRow(const Surface* mask, int y, std::vector<std::uint8_t>& clear) {
  std::fill(clear.begin(), clear.end(), 0);
  if (!mask || y >= mask->height()) return;
  const int width = std::min(static_cast<int>(clear.size()), mask->width());
  if (mask->bitsPerPixel() == 1) {
    const std::uint8_t* bits = mask->scanLine(y);
    for (int x = 0; x < width; x += 8) {
      const std::uint8_t byte = bits[x >> 3];
      if (byte == 0) continue;
      for (int b = 0; b < 8 && x + b < width; ++b) clear[x + b] = (byte >> (7 - b)) & 1;
    }
    return;
  }
  // A mask in any other layout marks transparency with white.
  std::vector<Argb> colors(static_cast<std::size_t>(mask->width()));
  readRow(*mask, y, colors.data());
  for (int x = 0; x < width; ++x) clear[x] = (colors[x] & 0x00FFFFFF) != 0 ? 1 : 0;
}

// A colour seen through opacity `a` over white, which is what shows of a pixel that
// stays visible once the opacity is gone.
Argb overWhite(Argb color, std::uint8_t a) {
  auto blend = [a](Argb c) { return (c * a + 255u * (255u - a) + 127u) / 255u; };
  return (blend((color >> 16) & 0xFF) << 16) | (blend((color >> 8) & 0xFF) << 8) |
         blend(color & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> encodeIcon(const IconPicture& picture) {
  if (!picture.color) throw EInvalidGraphic(kBitmapImageNotValid);
  const Surface& color = *picture.color;
  const int width = color.width();
  const int height = color.height();
  if (width <= 0 || height <= 0) throw EInvalidGraphic(kBitmapImageNotValid);
  if (!limits::storageAllowed(width, height, kWrittenBitCount)) throw EOutOfResources(ENOMEM);

  const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
  const bool hasAlpha = picture.alpha.size() == pixelCount;
  std::vector<Argb> row(static_cast<std::size_t>(width));
  // Each visible pixel's position in the histogram; kClear for a transparent one.
  constexpr std::uint32_t kClear = 0xFFFFFFFF;
  std::vector<std::uint32_t> colorOf(pixelCount, kClear);
  bool anyTransparent = false;
  ColorHistogram histogram;
  std::vector<std::uint8_t> masked(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    readRow(color, y, row.data());
    readMaskRow(picture.mask.get(), y, masked);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      bool clear = masked[x] != 0;
      if (hasAlpha) {
        std::uint8_t a = picture.alpha[i];
        clear = clear || a < kVisibleAlpha;
        if (!clear && a < 255) row[x] = overWhite(row[x], a);
      }
      row[x] &= 0x00FFFFFF;
      if (clear) {
        anyTransparent = true;
      } else {
        colorOf[i] = static_cast<std::uint32_t>(histogram.add(row[x]));
      }
    }
  }

  // Transparent pixels must be black under their set mask bits, or drawing would
  // invert the background there; so black has a place whenever one exists.
  std::vector<Argb> required;
  if (anyTransparent) required.push_back(kBlack);
  std::vector<Argb> palette = choosePalette(histogram, kWrittenColors, required);
  if (palette.empty()) palette.push_back(kBlack);
  const std::vector<std::uint8_t> entryIndex = mapToPalette(histogram, palette);
  const auto blackIndex = static_cast<std::uint8_t>(nearestIndex(palette, kBlack));

  const std::int64_t xorStride = limits::rowStride(width, kWrittenBitCount);
  const std::int64_t andStride = limits::rowStride(width, 1);
  const auto xorBytes = static_cast<std::uint32_t>(xorStride * height);
  const auto andBytes = static_cast<std::uint32_t>(andStride * height);
  const std::uint32_t tableBytes = 4 * kWrittenColors;

  std::vector<std::uint8_t> out;
  out.reserve(kImageOffset + kWrittenHeaderSize + tableBytes + xorBytes + andBytes);
  putU16(out, 0);
  putU16(out, kIconTypeIcon);
  putU16(out, 1);
  // The directory's bytes hold sizes below 256 only; the header keeps the full size.
  out.push_back(static_cast<std::uint8_t>(width & 0xFF));
  out.push_back(static_cast<std::uint8_t>(height & 0xFF));
  out.push_back(static_cast<std::uint8_t>(kWrittenColors));
  out.push_back(0);
  putU16(out, 0);
  putU16(out, 0);
  putU32(out, kWrittenHeaderSize + tableBytes + xorBytes + andBytes);
  putU32(out, kImageOffset);

  BITMAPINFOHEADER header;
  header.biSize = kWrittenHeaderSize;
  header.biWidth = width;
  header.biHeight = 2 * height;  // the colour rows and the mask rows together
  header.biBitCount = kWrittenBitCount;
  header.biSizeImage = xorBytes;
  header.biClrUsed = static_cast<std::uint32_t>(kWrittenColors);
  putInfoHeader(out, header);
  for (std::size_t i = 0; i < kWrittenColors; ++i) {
    Argb c = i < palette.size() ? palette[i] : kBlack;
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    out.push_back(0);
  }

  const std::size_t xorStart = out.size();
  out.resize(xorStart + xorBytes + andBytes, 0);
  std::uint8_t* xorRows = out.data() + xorStart;
  std::uint8_t* andRows = xorRows + xorBytes;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom row first.
    const auto fileRow = static_cast<std::size_t>(height - 1 - y);
    std::uint8_t* xorRow = xorRows + fileRow * static_cast<std::size_t>(xorStride);
    std::uint8_t* andRow = andRows + fileRow * static_cast<std::size_t>(andStride);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      std::uint8_t index = blackIndex;
      if (colorOf[i] == kClear) {
        andRow[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      } else {
        index = entryIndex[colorOf[i]];
      }
      xorRow[x >> 1] |= static_cast<std::uint8_t>((x & 1) ? index : index << 4);
    }
  }
  return out;
}

}  // namespace tarvello
