#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/Errors.h"
#include "formats/IconFile.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/MaskBits.h"
#include "formats/MaskPicture.h"
#include "io/ByteReader.h"
#include "image/Blend.h"
#include "base/Limits.h"
#include "image/Quantize.h"

namespace tarvello {

namespace {

constexpr std::uint32_t kWrittenHeaderSize = 40;
constexpr std::uint16_t kWrittenBitCount = 4;
constexpr std::size_t kWrittenColors = 16;
constexpr std::uint32_t kTableBytes = 4 * kWrittenColors;
// Directory plus header plus table: where the XOR rows begin.
constexpr std::uint32_t kImageOffset = kIconDirSize + kIconDirEntrySize;
constexpr std::size_t kPixelsOffset = kImageOffset + kWrittenHeaderSize + kTableBytes;
constexpr Argb kBlack = 0;
// A partly opaque pixel is laid over white: what shows of it once its opacity is gone.
constexpr Argb kWhite = 0x00FFFFFF;
// Below this opacity a pixel is transparent, as the decoder makes the mask of an alpha image.
constexpr std::uint8_t kVisibleAlpha = 128;
// The key of a transparent pixel, in place of a histogram key.
constexpr std::uint32_t kClear = 0xFFFFFFFF;

// The image's colour rows and mask rows are each at most the 4-bit storage that the
// hard storage cap admits (a mask row is never longer than a colour row), so with the
// header and table the image's size fits the directory's 32-bit field.
static_assert(2 * limits::kMaxStorageBytes + kWrittenHeaderSize + kTableBytes <=
              std::numeric_limits<std::uint32_t>::max());

// The sizes of the one-image file for a picture, settled before a pixel is read.
struct IconPlan {
  int width = 0;
  int height = 0;
  std::size_t xorStride = 0;
  std::size_t andStride = 0;
  std::uint32_t xorBytes = 0;
  std::uint32_t andBytes = 0;

  std::uint32_t imageBytes() const {
    return kWrittenHeaderSize + kTableBytes + xorBytes + andBytes;
  }
  std::size_t fileBytes() const { return kImageOffset + std::size_t{imageBytes()}; }
  std::size_t andOffset() const { return kPixelsOffset + xorBytes; }
  // Rows are stored bottom row first.
  std::size_t fileRow(int y) const { return static_cast<std::size_t>(height - 1 - y); }
};

IconPlan planIcon(const IconPicture& picture) {
  if (!picture.color) throw EInvalidGraphic(kBitmapImageNotValid);
  IconPlan plan;
  plan.width = picture.color->width();
  plan.height = picture.color->height();
  if (plan.width <= 0 || plan.height <= 0) throw EInvalidGraphic(kBitmapImageNotValid);
  if (!limits::storageAllowed(plan.width, plan.height, kWrittenBitCount)) {
    throw EOutOfResources(ENOMEM);
  }
  const std::int64_t xorStride = limits::rowStride(plan.width, kWrittenBitCount);
  const std::int64_t andStride = limits::rowStride(plan.width, 1);
  // The cap in force may be set higher than the hard one; the sizes below rely on the hard one.
  if (xorStride * plan.height > limits::kMaxStorageBytes) throw EOutOfResources(ENOMEM);
  plan.xorStride = static_cast<std::size_t>(xorStride);
  plan.andStride = static_cast<std::size_t>(andStride);
  plan.xorBytes = static_cast<std::uint32_t>(xorStride * plan.height);
  plan.andBytes = static_cast<std::uint32_t>(andStride * plan.height);
  return plan;
}

// The directory, the info header and the colour table: kPixelsOffset bytes.
std::vector<std::uint8_t> headOf(const IconPlan& plan, const std::vector<Argb>& palette) {
  std::vector<std::uint8_t> out;
  out.reserve(kPixelsOffset);
  putU16(out, 0);
  putU16(out, kIconTypeIcon);
  putU16(out, 1);
  // The directory's bytes hold sizes below 256 only; the header keeps the full size.
  out.push_back(static_cast<std::uint8_t>(plan.width & 0xFF));
  out.push_back(static_cast<std::uint8_t>(plan.height & 0xFF));
  out.push_back(static_cast<std::uint8_t>(kWrittenColors));
  out.push_back(0);
  putU16(out, 0);
  putU16(out, 0);
  putU32(out, plan.imageBytes());
  putU32(out, kImageOffset);

  BITMAPINFOHEADER header;
  header.biSize = kWrittenHeaderSize;
  header.biWidth = plan.width;
  header.biHeight = 2 * plan.height;  // the colour rows and the mask rows together
  header.biBitCount = kWrittenBitCount;
  header.biSizeImage = plan.xorBytes;
  header.biClrUsed = static_cast<std::uint32_t>(kWrittenColors);
  putInfoHeader(out, header);
  for (std::size_t i = 0; i < kWrittenColors; ++i) {
    Argb c = i < palette.size() ? palette[i] : kBlack;
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    out.push_back(0);
  }
  return out;
}

// The visible pixels of a picture counted for its palette, with each pixel's key in
// reading order (kClear for a transparent one).
struct CountedPicture {
  ColorHistogram histogram;
  std::unique_ptr<std::uint32_t[]> keys;
  bool anyTransparent = false;
};

// One row of a picture that has transparent or partly opaque pixels: each pixel is
// cleared, laid over white or counted, and its mask bit set in `andRow` when clear.
void countMixedRow(ColorHistogram& histogram, Argb* colors, const std::uint8_t* clear,
                   const std::uint8_t* alpha, int width, std::uint32_t* keys, std::uint8_t* andRow,
                   bool& anyTransparent) {
  for (int x = 0; x < width; ++x) {
    bool isClear = clear[x] != 0;
    if (alpha) {
      isClear = isClear || alpha[x] < kVisibleAlpha;
      if (!isClear && alpha[x] < 255) colors[x] = blendOver(colors[x], kWhite, alpha[x]);
    }
    if (isClear) {
      keys[x] = kClear;
      setMaskBit(andRow, static_cast<std::uint64_t>(x));
      anyTransparent = true;
    } else {
      keys[x] = histogram.add(colors[x]);
    }
  }
}

// Counts the picture's visible pixels row by row and writes its mask rows into
// `andRows` as it goes, so the pixels are read once.
CountedPicture countPicture(const IconPicture& picture, const IconPlan& plan,
                            std::uint8_t* andRows) {
  const auto width = static_cast<std::size_t>(plan.width);
  const bool hasAlpha = picture.alpha.size() == width * static_cast<std::size_t>(plan.height);
  CountedPicture counted;
  counted.keys = std::make_unique_for_overwrite<std::uint32_t[]>(width * plan.height);
  std::vector<Argb> row(width);
  std::vector<std::uint8_t> clear(width, 0);
  for (int y = 0; y < plan.height; ++y) {
    readRow(*picture.color, y, row.data());
    const bool masked = readMaskRow(picture.mask.get(), y, clear);
    const std::size_t start = static_cast<std::size_t>(y) * width;
    const std::uint8_t* alpha = hasAlpha ? picture.alpha.data() + start : nullptr;
    std::uint32_t* keys = counted.keys.get() + start;
    const bool opaque =
        !alpha || std::all_of(alpha, alpha + width, [](std::uint8_t a) { return a == 255; });
    if (!masked && opaque) {
      counted.histogram.addRow(row.data(), width, keys);
      continue;
    }
    countMixedRow(counted.histogram, row.data(), clear.data(), alpha, plan.width, keys,
                  andRows + plan.fileRow(y) * plan.andStride, counted.anyTransparent);
  }
  return counted;
}

// Writes each pixel's palette position into the XOR rows, two pixels a byte: `position`
// holds it for each histogram key, `clearIndex` for a transparent pixel.
void writeIndexes(const IconPlan& plan, const std::uint32_t* keys,
                  const std::vector<std::uint8_t>& position, std::uint8_t clearIndex,
                  std::uint8_t* xorRows) {
  const std::size_t known = position.size();
  const std::uint8_t* of = position.data();
  // kClear lies past every histogram key.
  const auto indexOf = [of, known, clearIndex](std::uint32_t key) {
    return key < known ? of[key] : clearIndex;
  };
  const auto width = static_cast<std::size_t>(plan.width);
  for (int y = 0; y < plan.height; ++y) {
    const std::uint32_t* k = keys + static_cast<std::size_t>(y) * width;
    std::uint8_t* out = xorRows + plan.fileRow(y) * plan.xorStride;
    std::size_t x = 0;
    for (; x + 1 < width; x += 2) {
      out[x >> 1] = static_cast<std::uint8_t>((indexOf(k[x]) << 4) | indexOf(k[x + 1]));
    }
    if (x < width) out[x >> 1] = static_cast<std::uint8_t>(indexOf(k[x]) << 4);
  }
}

}  // namespace

std::vector<std::uint8_t> encodeIcon(const IconPicture& picture) {
  const IconPlan plan = planIcon(picture);
  std::vector<std::uint8_t> out(plan.fileBytes(), 0);
  const CountedPicture counted = countPicture(picture, plan, out.data() + plan.andOffset());

  // Transparent pixels must be black under their set mask bits, or drawing would
  // invert the background there; so black has a place whenever one exists.
  std::vector<Argb> required;
  if (counted.anyTransparent) required.push_back(kBlack);
  std::vector<Argb> palette = choosePalette(counted.histogram, kWrittenColors, required);
  if (palette.empty()) palette.push_back(kBlack);
  const std::vector<std::uint8_t> position = mapToPalette(counted.histogram, palette);
  const auto clearIndex = static_cast<std::uint8_t>(nearestIndex(palette, kBlack));
  writeIndexes(plan, counted.keys.get(), position, clearIndex, out.data() + kPixelsOffset);
  const std::vector<std::uint8_t> head = headOf(plan, palette);
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

}  // namespace tarvello
