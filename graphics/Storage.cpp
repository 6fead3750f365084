#include "graphics/Storage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "graphics/Display.h"
#include "base/Errors.h"
#include "graphics/Gdi.h"
#include "base/Limits.h"
#include "codecs/bmp/PixelLayout.h"
#include "codecs/bmp/Rle.h"

namespace tarvello {

namespace {

// A header's height as rows, without negating INT32_MIN in 32 bits.
std::int64_t rowCount(std::int32_t height) {
  return height < 0 ? -std::int64_t{height} : std::int64_t{height};
}

std::size_t tableSizeFor(int bits) { return bits <= 8 ? std::size_t{1} << bits : 0; }

// Every creator fails through here: for ENOMEM when the picture is over the storage limits
// or the machine runs out, and with no reason (the generic text) when the layout is one
// storage does not have.
[[noreturn]] void refuseStorage(int errorCode) { throw EOutOfResources(errorCode); }

BITMAPINFO deviceHeader(int width, int height, int depth) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(depth);
  info.bmiColors = displayColorTable(depth);
  return info;
}

// Rows of pixel bytes as a file gives them, read without going past their end: when the
// data is shorter than the picture, the missing bytes read as zero.
class SourceRows {
 public:
  SourceRows(const std::uint8_t* bits, std::size_t size, int width, int height, int bitCount,
             bool topDown)
      : height_(height),
        topDown_(topDown),
        stride_(static_cast<std::size_t>(limits::rowStride(width, bitCount))) {
    std::size_t needed = stride_ * static_cast<std::size_t>(height);
    if (bits && size >= needed) {
      data_ = bits;
    } else {
      padded_.assign(needed, 0);
      if (bits) std::memcpy(padded_.data(), bits, std::min(size, needed));
      data_ = padded_.data();
    }
  }

  // Row y counted from the top of the picture.
  const std::uint8_t* row(int y) const {
    int index = topDown_ ? y : height_ - 1 - y;
    return data_ + static_cast<std::size_t>(index) * stride_;
  }

 private:
  int height_;
  bool topDown_;
  std::size_t stride_;
  std::vector<std::uint8_t> padded_;
  const std::uint8_t* data_ = nullptr;
};

}  // namespace

// Running out of memory once the limits said yes is the machine's own shortage; it fails
// the same way as a picture over the limits.
std::unique_ptr<Surface> makeStorage(SurfaceKind kind, const BITMAPINFO& info) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  if (!limits::storageAllowed(header.biWidth, rowCount(header.biHeight), header.biBitCount)) {
    refuseStorage(ENOMEM);
  }
  try {
    // The constructor is private to this function, which make_unique cannot reach.
    return std::unique_ptr<Surface>(new Surface(kind, info));
  } catch (const std::bad_alloc&) {
    refuseStorage(ENOMEM);
  }
}

std::unique_ptr<Surface> CreateDIBSection(const BITMAPINFO& info) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  if (header.biWidth <= 0 || header.biHeight == 0) refuseStorage(0);
  if (!pixels::validLayout(header.biBitCount, header.biCompression, info.bmiMasks)) {
    refuseStorage(0);
  }
  // The storage keeps only what its layout uses: no masks without bit fields and no more
  // table entries than its indexes can name.
  BITMAPINFO layout;
  layout.bmiHeader = header;
  if (header.biCompression == BI_BITFIELDS) layout.bmiMasks = info.bmiMasks;
  std::size_t entries = std::min(info.bmiColors.size(), tableSizeFor(header.biBitCount));
  layout.bmiColors.assign(info.bmiColors.begin(),
                          info.bmiColors.begin() + static_cast<std::ptrdiff_t>(entries));
  return makeStorage(SurfaceKind::Dib, layout);
}

std::unique_ptr<Surface> CreateCompatibleBitmap(int width, int height) {
  int depth = currentDisplay().depth();
  if (width <= 0 || height <= 0 || !isSupportedDepth(depth)) refuseStorage(0);
  return makeStorage(SurfaceKind::Device, deviceHeader(width, height, depth));
}

std::unique_ptr<Surface> CreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0) refuseStorage(0);
  return makeStorage(SurfaceKind::Monochrome, deviceHeader(width, height, 1));
}

std::unique_ptr<Surface> CreateDIBitmap(const BITMAPINFO& info, const std::uint8_t* bits,
                                        std::size_t size) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  int depth = currentDisplay().depth();
  if (header.biWidth <= 0 || header.biHeight == 0 || !isSupportedDepth(depth)) refuseStorage(0);
  bool runLength = header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4;
  if (runLength) {
    int expectedBits = header.biCompression == BI_RLE8 ? 8 : 4;
    // Run-length rows always run bottom-up; a top-down run-length picture does not exist.
    if (header.biBitCount != expectedBits || header.biHeight < 0) refuseStorage(0);
  } else if (!pixels::validLayout(header.biBitCount, header.biCompression, info.bmiMasks)) {
    refuseStorage(0);
  }
  std::int64_t rows = rowCount(header.biHeight);
  // Decoding needs the target, and a whole-picture copy of the source rows (an index byte
  // per pixel for run-length data) when they are not all there.
  int sourceBits = runLength ? 8 : header.biBitCount;
  if (!limits::storageAllowed(header.biWidth, rows, depth) ||
      !limits::storageAllowed(header.biWidth, rows, sourceBits)) {
    refuseStorage(ENOMEM);
  }
  int width = header.biWidth;
  int height = static_cast<int>(rows);
  if (!bits) size = 0;

  auto target = makeStorage(SurfaceKind::Device, deviceHeader(width, height, depth));
  try {
    pixels::Layout targetLayout = surfaceLayout(*target);
    if (runLength) {
      // Decoded a row at a time, and each run of rows alike (rows the data never enters,
      // which are all index 0, or rows it enters with the same pixels) converted once into
      // a pattern they share: the picture costs storage for the rows that differ, and those
      // may hold no more pixels than the data's size allows, as a few bytes of runs can
      // spell out rows that differ by the hundred million pixels.
      const rle::RowDecoder decoder(bits, size, width, height, header.biCompression == BI_RLE4);
      pixels::Layout sourceLayout;
      sourceLayout.encoding = pixels::Encoding::Indexed;
      sourceLayout.bits = 8;
      sourceLayout.table = &info.bmiColors;
      pixels::RowConverter converter(sourceLayout, targetLayout);
      const std::int64_t allowed = limits::distinctRowPixelsAllowed(size);
      std::int64_t kept = 0;
      const auto keep = [&] {
        kept += width;
        if (kept > allowed) {
          throw EInvalidGraphic(limits::overDistinctRowsText(width, height, size));
        }
      };
      std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width));
      std::vector<std::uint8_t> following(static_cast<std::size_t>(width));
      const auto blankRow = [&] {
        return std::all_of(indexes.begin(), indexes.end(), [](std::uint8_t i) { return i == 0; });
      };
      int blank = -1;
      // The data runs from the bottom row up; y counts from the top, and so does row().
      int y = 0;
      int same = decoder.row(height - 1, indexes.data());
      while (y < height) {
        int end = y + same;
        same = 0;
        while (end < height) {
          const int more = decoder.row(height - 1 - end, following.data());
          if (following != indexes) {
            same = more;
            break;
          }
          end += more;
        }
        if (end - y == 1) {
          keep();
          converter.convert(indexes.data(), 0, target->scanLine(y), 0, width);
        } else {
          int pattern = blank;
          if (pattern < 0 || !blankRow()) {
            keep();
            std::vector<std::uint8_t> line(target->stride(), 0);
            converter.convert(indexes.data(), 0, line.data(), 0, width);
            pattern = target->addPattern(std::move(line));
            if (blankRow()) blank = pattern;
          }
          for (int row = y; row < end; ++row) target->shareRow(row, pattern);
        }
        y = end;
        indexes.swap(following);
      }
    } else {
      SourceRows source(bits, size, width, height, header.biBitCount, header.biHeight < 0);
      pixels::RowConverter converter(pixels::Layout::of(info), targetLayout);
      for (int y = 0; y < height; ++y)
        converter.convert(source.row(y), 0, target->scanLine(y), 0, width);
    }
  } catch (const std::bad_alloc&) {
    refuseStorage(ENOMEM);
  }
  return target;
}

// With no pixel buffer the call still reports how many rows it would copy, so a caller
// that only asks for the table can tell success (non-zero) from failure (0).
int GetDIBits(const Surface& source, int startScan, int lines, std::uint8_t* bits,
              BITMAPINFO& info) {
  BITMAPINFOHEADER& header = info.bmiHeader;
  int bitCount = header.biBitCount;
  if (header.biCompression != BI_RGB || !pixels::validLayout(bitCount, BI_RGB, {})) return 0;
  if (header.biWidth <= 0 || header.biHeight == 0) return 0;
  std::int64_t rows = rowCount(header.biHeight);
  if (!limits::storageAllowed(header.biWidth, rows, bitCount)) return 0;

  info.bmiColors = displayColorTable(bitCount);
  info.bmiMasks = {};
  auto stride = static_cast<std::size_t>(limits::rowStride(header.biWidth, bitCount));
  header.biSizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows));

  if (startScan < 0 || lines <= 0) return 0;
  std::int64_t end =
      std::min<std::int64_t>({std::int64_t{startScan} + lines, rows, source.height()});
  if (end <= startScan) return 0;
  int copied = static_cast<int>(end - startScan);
  if (!bits) return copied;

  int width = std::min(header.biWidth, source.width());
  pixels::RowConverter converter(surfaceLayout(source), pixels::Layout::of(info));
  bool topDown = header.biHeight < 0;
  for (int r = startScan; r < end; ++r) {
    // Scan lines count from the bottom of the picture, in the source as in the buffer.
    int sourceRow = source.height() - 1 - r;
    auto position = static_cast<std::size_t>(topDown ? end - 1 - r : r - startScan);
    converter.convert(source.scanLine(sourceRow), 0, bits + position * stride, 0, width);
  }
  return copied;
}

std::vector<RGBQUAD> GetDIBColorTable(const Surface& surface) {
  const std::vector<RGBQUAD>& table = surface.colorTable();
  std::size_t n = std::min(table.size(), tableSizeFor(surface.bitsPerPixel()));
  return {table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace tarvello
