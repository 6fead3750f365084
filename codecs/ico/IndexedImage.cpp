#include "codecs/ico/IndexedImage.h"

#include <algorithm>
#include <vector>

#include "base/Limits.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/MaskBits.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

constexpr Argb kBlack = 0;

// Each pixel's table entry into the index rows and each clear pixel's bit into the mask
// rows, both bottom row first, in one pass over the keys. `position` holds the entry of
// each histogram key; kClearKey lies past them all.
template <int Bits>
void writeRows(const IndexedLayout& layout, const std::uint32_t* keys,
               const std::vector<std::uint8_t>& position, std::uint8_t clearIndex,
               std::uint8_t* indexRows, std::uint8_t* maskRows) {
  const std::size_t known = position.size();
  const std::uint8_t* of = position.data();
  const auto width = static_cast<std::size_t>(layout.width);
  for (int y = 0; y < layout.height; ++y) {
    const auto fileRow = static_cast<std::size_t>(layout.height - 1 - y);
    const std::uint32_t* k = keys + static_cast<std::size_t>(y) * width;
    std::uint8_t* out = indexRows + fileRow * layout.indexStride;
    std::uint8_t* mask = maskRows + fileRow * layout.maskStride;
    const auto indexOf = [k, of, known, clearIndex, mask](std::size_t x) -> std::uint8_t {
      const std::uint32_t key = k[x];
      if (key < known) return of[key];
      setMaskBit(mask, x);
      return clearIndex;
    };
    if constexpr (Bits == 4) {
      std::size_t x = 0;
      for (; x + 1 < width; x += 2) {
        out[x >> 1] = static_cast<std::uint8_t>((indexOf(x) << 4) | indexOf(x + 1));
      }
      if (x < width) out[x >> 1] = static_cast<std::uint8_t>(indexOf(x) << 4);
    } else {
      for (std::size_t x = 0; x < width; ++x) out[x] = indexOf(x);
    }
  }
}

}  // namespace

BITMAPINFOHEADER iconImageHeader(int width, int height, int bitCount, std::uint32_t colorBytes,
                                 std::uint32_t colorsUsed) {
  BITMAPINFOHEADER header;
  header.biSize = kInfoHeaderSize;
  header.biWidth = width;
  header.biHeight = 2 * height;
  header.biBitCount = static_cast<std::uint16_t>(bitCount);
  header.biSizeImage = colorBytes;
  header.biClrUsed = colorsUsed;
  return header;
}

IndexedLayout IndexedLayout::of(int width, int height, int bits) {
  IndexedLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.indexStride = static_cast<std::size_t>(limits::rowStride(width, bits));
  layout.maskStride = static_cast<std::size_t>(limits::rowStride(width, 1));
  layout.tableBytes = 4u << bits;
  layout.indexBytes = static_cast<std::uint32_t>(layout.indexStride * height);
  layout.maskBytes = static_cast<std::uint32_t>(layout.maskStride * height);
  return layout;
}

std::uint32_t IndexedLayout::indexesAt() const { return kInfoHeaderSize + tableBytes; }

void writeIndexedImage(const CountedPixels& pixels, const IndexedLayout& layout,
                       std::uint8_t* out) {
  const std::size_t tableSize = std::size_t{1} << layout.bits;
  // A clear pixel must be black under its set mask bit, or drawing would invert the
  // background there; so black has a place whenever a pixel is clear.
  std::vector<Argb> required;
  if (pixels.anyClear) required.push_back(kBlack);
  std::vector<Argb> palette = choosePalette(pixels.histogram, tableSize, required);
  if (palette.empty()) palette.push_back(kBlack);
  const std::vector<std::uint8_t> position = mapToPalette(pixels.histogram, palette);
  const auto clearIndex = static_cast<std::uint8_t>(nearestIndex(palette, kBlack));

  std::vector<std::uint8_t> head;
  head.reserve(layout.indexesAt());
  putInfoHeader(head, iconImageHeader(layout.width, layout.height, layout.bits, layout.indexBytes,
                                      static_cast<std::uint32_t>(tableSize)));
  for (std::size_t i = 0; i < tableSize; ++i) {
    const Argb c = i < palette.size() ? palette[i] : kBlack;
    head.insert(head.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16), 0});
  }
  std::copy(head.begin(), head.end(), out);

  std::uint8_t* indexRows = out + layout.indexesAt();
  std::uint8_t* maskRows = out + layout.maskAt();
  if (layout.bits == 4) {
    writeRows<4>(layout, pixels.keys, position, clearIndex, indexRows, maskRows);
  } else {
    writeRows<8>(layout, pixels.keys, position, clearIndex, indexRows, maskRows);
  }
}

}  // namespace tarvello
