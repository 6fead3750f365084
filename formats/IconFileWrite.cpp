#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/ico/IndexedImage.h"
#include "formats/IconFile.h"
#include "formats/MaskPicture.h"
#include "image/Blend.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

constexpr int kWrittenBitCount = 4;
constexpr std::size_t kWrittenColors = 16;
// The directory of one entry: where the image begins.
constexpr std::uint32_t kImageOffset = kIconDirSize + kIconDirEntrySize;
// A partly opaque pixel is laid over white: what shows of it once its opacity is gone.
constexpr Argb kWhite = 0x00FFFFFF;
// Below this opacity a pixel is transparent, as the decoder makes the mask of an alpha image.
constexpr std::uint8_t kVisibleAlpha = 128;

// The image's colour rows and mask rows are each at most the 4-bit storage that the
// hard storage cap admits (a mask row is never longer than a colour row), so with the
// header and table the image's size fits the directory's 32-bit field.
static_assert(2 * limits::kMaxStorageBytes + kInfoHeaderSize + 4 * kWrittenColors <=
              std::numeric_limits<std::uint32_t>::max());

// The layout of the one image for a picture, settled before a pixel is read.
IndexedLayout planIcon(const IconPicture& picture) {
  if (!picture.color) throw EInvalidGraphic(kBitmapImageNotValid);
  const int width = picture.color->width();
  const int height = picture.color->height();
  if (width <= 0 || height <= 0) throw EInvalidGraphic(kBitmapImageNotValid);
  if (!limits::storageAllowed(width, height, kWrittenBitCount)) throw EOutOfResources(ENOMEM);
  // The cap in force may be set higher than the hard one; the sizes below rely on the hard one.
  if (limits::rowStride(width, kWrittenBitCount) * height > limits::kMaxStorageBytes) {
    throw EOutOfResources(ENOMEM);
  }
  return IndexedLayout::of(width, height, kWrittenBitCount);
}

// The directory of the one entry: kImageOffset bytes.
void putDirectory(const IndexedLayout& layout, std::uint8_t* out) {
  std::vector<std::uint8_t> head;
  head.reserve(kImageOffset);
  putU16(head, 0);
  putU16(head, kIconTypeIcon);
  putU16(head, 1);
  // The directory's bytes hold sizes below 256 only; the header keeps the full size.
  head.push_back(static_cast<std::uint8_t>(layout.width & 0xFF));
  head.push_back(static_cast<std::uint8_t>(layout.height & 0xFF));
  head.push_back(static_cast<std::uint8_t>(kWrittenColors));
  head.push_back(0);
  putU16(head, 0);
  putU16(head, 0);
  putU32(head, layout.imageBytes());
  putU32(head, kImageOffset);
  std::copy(head.begin(), head.end(), out);
}

// The visible pixels of a picture counted for its palette, with each pixel's key in
// reading order (kClearKey for a transparent one).
struct CountedPicture {
  ColorHistogram histogram;
  std::unique_ptr<std::uint32_t[]> keys;
  bool anyTransparent = false;
};

// One row of a picture that has transparent or partly opaque pixels: each pixel is
// cleared, laid over white or counted.
void countMixedRow(ColorHistogram& histogram, Argb* colors, const std::uint8_t* clear,
                   const std::uint8_t* alpha, int width, std::uint32_t* keys,
                   bool& anyTransparent) {
  for (int x = 0; x < width; ++x) {
    bool isClear = clear[x] != 0;
    if (alpha) {
      isClear = isClear || alpha[x] < kVisibleAlpha;
      if (!isClear && alpha[x] < 255) colors[x] = blendOver(colors[x], kWhite, alpha[x]);
    }
    if (isClear) {
      keys[x] = kClearKey;
      anyTransparent = true;
    } else {
      keys[x] = histogram.add(colors[x]);
    }
  }
}

// Counts the picture's visible pixels row by row; rows with nothing clear or partly
// opaque are counted whole.
CountedPicture countPicture(const IconPicture& picture, const IndexedLayout& layout) {
  const auto width = static_cast<std::size_t>(layout.width);
  const bool hasAlpha = picture.alpha.size() == width * static_cast<std::size_t>(layout.height);
  CountedPicture counted;
  counted.keys = std::make_unique_for_overwrite<std::uint32_t[]>(width * layout.height);
  std::vector<Argb> row(width);
  std::vector<std::uint8_t> clear(width, 0);
  for (int y = 0; y < layout.height; ++y) {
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
    countMixedRow(counted.histogram, row.data(), clear.data(), alpha, layout.width, keys,
                  counted.anyTransparent);
  }
  return counted;
}

}  // namespace

std::vector<std::uint8_t> encodeIcon(const IconPicture& picture) {
  const IndexedLayout layout = planIcon(picture);
  std::vector<std::uint8_t> out(kImageOffset + std::size_t{layout.imageBytes()}, 0);
  const CountedPicture counted = countPicture(picture, layout);
  putDirectory(layout, out.data());
  writeIndexedImage({counted.histogram, counted.keys.get(), counted.anyTransparent}, layout,
                    out.data() + kImageOffset);
  return out;
}

}  // namespace tarvello
