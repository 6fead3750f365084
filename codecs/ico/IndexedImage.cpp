#include "codecs/ico/IndexedImage.h"

#include <algorithm>
#include <vector>

#include "base/Limits.h"
#include "base/Parallel.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/MaskBits.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

constexpr Argb kBlack = 0;

// Rows [first, last) (top row first): each pixel's table entry into the index rows and
// each clear pixel's bit into the mask rows, both bottom row first. `position` holds the
// entry of each histogram key; kClearKey lies past them all.
template <int Bits>
void writeRows(const IndexedLayout& layout, const KeyRows& rows, int first, int last,
               const PaletteMap& position, std::uint8_t clearIndex, std::uint32_t* scratch,
               std::uint8_t* indexRows, std::uint8_t* maskRows) {
  const std::size_t known = position.size();
  const std::uint8_t* of = position.data();
  const auto width = static_cast<std::size_t>(layout.width);
  for (int y = first; y < last; ++y) {
    const auto fileRow = static_cast<std::size_t>(layout.height - 1 - y);
    const std::uint32_t* k = rows(y, scratch);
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

// Below this many pixels a second thread costs more to start than it saves.
constexpr std::size_t kPixelsForThreads = std::size_t{1} << 16;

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
  const auto width = static_cast<std::size_t>(layout.width);
  const std::uint32_t* keys = pixels.keys;
  writeIndexedImage(
      pixels.histogram, pixels.anyClear,
      [keys, width](int y, std::uint32_t*) { return keys + static_cast<std::size_t>(y) * width; },
      layout, out);
}

void writeIndexedImage(const ColorHistogram& histogram, bool anyClear, const KeyRows& rows,
                       const IndexedLayout& layout, std::uint8_t* out) {
  const std::size_t tableSize = std::size_t{1} << layout.bits;
  // A clear pixel must be black under its set mask bit, or drawing would invert the
  // background there; so black has a place whenever a pixel is clear.
  std::vector<Argb> required;
  if (anyClear) required.push_back(kBlack);
  std::vector<Argb> palette = choosePalette(histogram, tableSize, required);
  if (palette.empty()) palette.push_back(kBlack);
  const PaletteMap position = mapToPalette(histogram, palette);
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
  // Rows write bytes of their own, index and mask alike, so bands of rows go side by side.
  const std::size_t pixelCount = static_cast<std::size_t>(layout.width) * layout.height;
  const std::size_t bands = pixelCount >= kPixelsForThreads ? 2 : 1;
  // Taken here, so that no thread starts a heap of its own for it.
  std::vector<std::uint32_t> scratch(static_cast<std::size_t>(layout.width) * bands);
  forEachOnCores(bands, [&](std::size_t band) {
    std::uint32_t* own = scratch.data() + band * static_cast<std::size_t>(layout.width);
    const int first = static_cast<int>(layout.height * band / bands);
    const int last = static_cast<int>(layout.height * (band + 1) / bands);
    if (layout.bits == 4) {
      writeRows<4>(layout, rows, first, last, position, clearIndex, own, indexRows, maskRows);
    } else {
      writeRows<8>(layout, rows, first, last, position, clearIndex, own, indexRows, maskRows);
    }
  });
}

}  // namespace tarvello
