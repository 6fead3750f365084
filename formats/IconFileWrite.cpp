#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/InfoHeader.h"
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

// Rows of the picture that are alike because their colour row and mask row each share a
// pattern of the surfaces (rows never drawn on, or drawn alike): all rows with the same two
// patterns show the same pixels, so each such group is counted once, weighted by its rows,
// and its keys are found once. A picture with opacity bytes has none, as those rows are
// not shared.
struct SharedGroups {
  std::vector<int> groupOf;         // for each row from the top: its group, or -1
  std::vector<std::uint64_t> rows;  // the rows in each group
  std::vector<int> firstRow;        // the top row of each group
};

SharedGroups sharedGroups(const IconPicture& picture, int height, bool hasAlpha) {
  SharedGroups groups;
  groups.groupOf.assign(static_cast<std::size_t>(height), -1);
  if (hasAlpha) return groups;
  std::map<std::pair<int, int>, int> numbers;
  for (int y = 0; y < height; ++y) {
    const int color = picture.color->sharedRow(y);
    const int mask = picture.mask ? picture.mask->sharedRow(y) : 0;
    if (color < 0 || mask < 0) continue;
    const auto [at, added] =
        numbers.try_emplace({color, mask}, static_cast<int>(groups.rows.size()));
    if (added) {
      groups.rows.push_back(0);
      groups.firstRow.push_back(y);
    }
    groups.groupOf[static_cast<std::size_t>(y)] = at->second;
    ++groups.rows[static_cast<std::size_t>(at->second)];
  }
  return groups;
}

// The visible pixels of a picture counted for its palette, and which rows had nothing
// clear or partly opaque. Each pixel's key is not kept: the writer asks the histogram
// again, row by row, which spares a table as large as the picture; only the keys of groups
// of rows alike are kept, one row for each group.
struct CountedPicture {
  ColorHistogram histogram;
  std::vector<std::uint8_t> plainRows;
  bool anyTransparent = false;
  SharedGroups groups;
  std::vector<std::vector<std::uint32_t>> groupKeys;  // empty for a group not kept
};

// Whether pixel x of a row shows nothing: masked, or less than half opaque.
bool clearAt(const std::vector<std::uint8_t>& clear, const std::uint8_t* alpha, std::size_t x) {
  return clear[x] != 0 || (alpha && alpha[x] < kVisibleAlpha);
}

// The colour a shown pixel is counted and written as: laid over white by its opacity.
Argb shownColor(Argb color, const std::uint8_t* alpha, std::size_t x) {
  return alpha && alpha[x] < 255 ? blendOver(color, kWhite, alpha[x]) : color;
}

// Whether row y of the picture is drawn as it stands, with no pixel masked or partly
// opaque; else `clear` holds which pixels are masked.
bool plainRow(const IconPicture& picture, int y, int width, bool hasAlpha,
              std::vector<std::uint8_t>& clear) {
  const bool masked = readMaskRow(picture.mask.get(), y, clear);
  if (masked) return false;
  if (!hasAlpha) return true;
  const std::uint8_t* alpha = picture.alpha.data() + static_cast<std::size_t>(y) * width;
  return std::all_of(alpha, alpha + width, [](std::uint8_t a) { return a == 255; });
}

// Counts the picture's visible pixels row by row; rows with nothing clear or partly
// opaque are counted whole, and a group of rows alike once for all its rows, where its
// first row comes: the histogram is the one counting every row would give.
CountedPicture countPicture(const IconPicture& picture, const IndexedLayout& layout) {
  const auto width = static_cast<std::size_t>(layout.width);
  const bool hasAlpha = picture.alpha.size() == width * static_cast<std::size_t>(layout.height);
  CountedPicture counted;
  counted.groups = sharedGroups(picture, layout.height, hasAlpha);
  counted.plainRows.resize(static_cast<std::size_t>(layout.height));
  std::vector<std::uint8_t> groupPlain(counted.groups.rows.size(), 0);
  std::vector<Argb> row(width);
  std::vector<std::uint32_t> keys(width);
  std::vector<std::uint8_t> clear(width, 0);
  for (int y = 0; y < layout.height; ++y) {
    const int group = counted.groups.groupOf[static_cast<std::size_t>(y)];
    std::uint64_t weight = 1;
    if (group >= 0) {
      const auto g = static_cast<std::size_t>(group);
      if (counted.groups.firstRow[g] != y) {
        counted.plainRows[static_cast<std::size_t>(y)] = groupPlain[g];
        continue;
      }
      weight = counted.groups.rows[g];
    }
    readRow(*picture.color, y, row.data());
    if (plainRow(picture, y, layout.width, hasAlpha, clear)) {
      counted.plainRows[static_cast<std::size_t>(y)] = 1;
      if (group >= 0) groupPlain[static_cast<std::size_t>(group)] = 1;
      counted.histogram.addRow(row.data(), width, keys.data(), weight);
      continue;
    }
    const std::uint8_t* alpha =
        hasAlpha ? picture.alpha.data() + static_cast<std::size_t>(y) * width : nullptr;
    for (std::size_t x = 0; x < width; ++x) {
      if (clearAt(clear, alpha, x)) {
        counted.anyTransparent = true;
      } else {
        counted.histogram.add(shownColor(row[x], alpha, x), weight);
      }
    }
  }
  return counted;
}

// The keys of row y, found from its pixels, into `keys`.
const std::uint32_t* findRowKeys(const IconPicture& picture, const CountedPicture& counted,
                                 const IndexedLayout& layout, int y, std::uint32_t* keys) {
  const auto width = static_cast<std::size_t>(layout.width);
  // The keys take the place of the colours they are found from.
  Argb* colors = keys;
  readRow(*picture.color, y, colors);
  if (counted.plainRows[static_cast<std::size_t>(y)] != 0) {
    for (std::size_t x = 0; x < width; ++x) keys[x] = counted.histogram.keyOf(colors[x]);
    return keys;
  }
  std::vector<std::uint8_t> clear(width, 0);
  readMaskRow(picture.mask.get(), y, clear);
  const bool hasAlpha = picture.alpha.size() == width * static_cast<std::size_t>(layout.height);
  const std::uint8_t* alpha =
      hasAlpha ? picture.alpha.data() + static_cast<std::size_t>(y) * width : nullptr;
  for (std::size_t x = 0; x < width; ++x) {
    keys[x] = clearAt(clear, alpha, x) ? kClearKey
                                       : counted.histogram.keyOf(shownColor(colors[x], alpha, x));
  }
  return keys;
}

// Keeps the keys of the groups of many rows, up to a few megabytes of them, so the writer
// finds a shared row's keys once rather than once a row.
void keepGroupKeys(const IconPicture& picture, CountedPicture& counted,
                   const IndexedLayout& layout) {
  constexpr std::uint64_t kKeptGroupRows = 8;
  constexpr std::size_t kMostKeptKeys = std::size_t{1} << 20;
  const auto width = static_cast<std::size_t>(layout.width);
  counted.groupKeys.resize(counted.groups.rows.size());
  std::size_t kept = 0;
  for (std::size_t g = 0; g < counted.groups.rows.size() && kept + width <= kMostKeptKeys; ++g) {
    if (counted.groups.rows[g] < kKeptGroupRows) continue;
    std::vector<std::uint32_t>& keys = counted.groupKeys[g];
    keys.resize(width);
    findRowKeys(picture, counted, layout, counted.groups.firstRow[g], keys.data());
    kept += width;
  }
}

// The keys of row y, as counting gave them: those kept for its group, or found into `keys`.
const std::uint32_t* rowKeys(const IconPicture& picture, const CountedPicture& counted,
                             const IndexedLayout& layout, int y, std::uint32_t* keys) {
  const int group = counted.groups.groupOf[static_cast<std::size_t>(y)];
  if (group >= 0 && !counted.groupKeys[static_cast<std::size_t>(group)].empty()) {
    return counted.groupKeys[static_cast<std::size_t>(group)].data();
  }
  return findRowKeys(picture, counted, layout, y, keys);
}

}  // namespace

std::vector<std::uint8_t> encodeIcon(const IconPicture& picture) {
  const IndexedLayout layout = planIcon(picture);
  std::vector<std::uint8_t> out(kImageOffset + std::size_t{layout.imageBytes()}, 0);
  CountedPicture counted = countPicture(picture, layout);
  keepGroupKeys(picture, counted, layout);
  putDirectory(layout, out.data());
  writeIndexedImage(
      counted.histogram, counted.anyTransparent,
      [&](int y, std::uint32_t* keys) { return rowKeys(picture, counted, layout, y, keys); },
      layout, out.data() + kImageOffset);
  return out;
}

bool writtenInBands(const IconPicture& picture) {
  return planIcon(picture).imageBytes() > kWholeIconBytes;
}

void writeIconInBands(const IconPicture& picture, WriteStream& stream) {
  const IndexedLayout layout = planIcon(picture);
  CountedPicture counted = countPicture(picture, layout);
  keepGroupKeys(picture, counted, layout);
  // Bands of about a megabyte of indexes, written from the bottom up as the file lays its
  // rows; their mask rows are kept until every index is written, an eighth of the indexes
  // at 4 bits.
  const int bandRows = std::max(1, static_cast<int>((std::size_t{1} << 20) / layout.indexStride));
  std::vector<std::uint8_t> mask;
  mask.reserve(layout.maskBytes);
  std::vector<std::uint8_t> band;
  bool headWritten = false;
  for (int bottom = layout.height; bottom > 0; bottom -= bandRows) {
    const int top = std::max(0, bottom - bandRows);
    const IndexedLayout part = IndexedLayout::of(layout.width, bottom - top, layout.bits);
    band.assign(part.imageBytes(), 0);
    writeIndexedImage(
        counted.histogram, counted.anyTransparent,
        [&](int y, std::uint32_t* keys) {
          return rowKeys(picture, counted, layout, top + y, keys);
        },
        part, band.data());
    if (!headWritten) {
      // Every band has the whole picture's table; the header is the whole picture's.
      std::vector<std::uint8_t> head(kImageOffset, 0);
      putDirectory(layout, head.data());
      putInfoHeader(head,
                    iconImageHeader(layout.width, layout.height, layout.bits, layout.indexBytes,
                                    static_cast<std::uint32_t>(kWrittenColors)));
      head.insert(head.end(), band.begin() + kInfoHeaderSize, band.begin() + part.indexesAt());
      stream.writeExact(head.data(), head.size());
      headWritten = true;
    }
    stream.writeExact(band.data() + part.indexesAt(), part.indexBytes);
    mask.insert(mask.end(), band.begin() + part.maskAt(), band.begin() + part.imageBytes());
  }
  stream.writeExact(mask.data(), mask.size());
}

}  // namespace tarvello
