#include "codecs/bmp/BmpRead.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/bmp/PixelLayout.h"
#include "codecs/bmp/Rle.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;
// Every info header larger than the first one keeps its red, green and blue masks in
// the twelve bytes right after the 40 they all share, and from 56 bytes on the alpha
// mask in the four after those.
constexpr std::uint32_t kHeaderWithMasksSize = 52;
constexpr std::uint32_t kHeaderWithAlphaSize = 56;
constexpr std::size_t kMaxColorEntries = 256;

[[noreturn]] void failInvalid() { throw EInvalidGraphic(kBitmapImageNotValid); }

template <std::size_t N>
std::array<std::uint8_t, N> readArray(ReadStream& stream, std::size_t count = N) {
  std::array<std::uint8_t, N> bytes{};
  stream.readExact(bytes.data(), count);
  return bytes;
}

void skipBytes(ReadStream& stream, std::uint64_t count) {
  if (count > 0) stream.seek(stream.position() + count);
}

// What the headers said, a core header widened to an info header.
struct ParsedHeader {
  BITMAPINFO info;
  std::uint32_t headerSize = 0;  // as the file gives it
  std::uint32_t entrySize = 4;   // bytes per colour-table entry in the file
  std::uint32_t alphaMask = 0;   // as the header gives it, whatever the pixels are
};

ParsedHeader readHeader(ReadStream& stream) {
  ParsedHeader parsed;
  BITMAPINFOHEADER& h = parsed.info.bmiHeader;
  auto sizeBytes = readArray<4>(stream);
  parsed.headerSize = ByteReader(sizeBytes).u32();

  if (parsed.headerSize == kCoreHeaderSize) {
    auto core = readArray<8>(stream);
    ByteReader in(core);
    // The core header's sides are unsigned, so such a picture is always bottom-up.
    h.biWidth = in.u16();
    h.biHeight = in.u16();
    h.biPlanes = in.u16();
    h.biBitCount = in.u16();
    parsed.entrySize = 3;
    return parsed;
  }
  if (parsed.headerSize < kInfoHeaderSize) failInvalid();

  // Only the first 56 bytes mean anything to this reader; the rest (colour space, gamma,
  // profile) is passed over unread, however large the header says it is.
  if (stream.remaining() < parsed.headerSize - 4) throw EReadError();
  const std::uint32_t wanted = std::min(parsed.headerSize, kHeaderWithAlphaSize) - 4;
  auto fields = readArray<kHeaderWithAlphaSize - 4>(stream, wanted);
  skipBytes(stream, parsed.headerSize - 4 - wanted);

  ByteReader in(std::span<const std::uint8_t>(fields.data(), wanted));
  h = readInfoHeaderFields(in, parsed.headerSize);
  if (parsed.headerSize >= kHeaderWithMasksSize && h.biCompression == BI_BITFIELDS) {
    for (std::uint32_t& mask : parsed.info.bmiMasks) mask = in.u32();
    if (parsed.headerSize >= kHeaderWithAlphaSize) parsed.alphaMask = in.u32();
  }
  return parsed;
}

// The first 256 of `count` entries; the table of a picture holds no more than that.
std::vector<RGBQUAD> readColorTable(ReadStream& stream, std::uint64_t count,
                                    std::uint32_t entrySize) {
  const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxColorEntries));
  std::vector<std::uint8_t> raw(kept * entrySize);
  stream.readExact(raw.data(), raw.size());
  skipBytes(stream, (count - kept) * entrySize);

  std::vector<RGBQUAD> table(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    const std::uint8_t* entry = raw.data() + i * entrySize;
    table[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
  }
  return table;
}

// Both sides are read as the header has them; any side that cannot be a picture is
// refused here, before any size is worked out from it.
void checkSides(const BITMAPINFOHEADER& h) {
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<std::int32_t>::min()) {
    failInvalid();
  }
}

// A header's height as rows, without negating INT32_MIN in 32 bits.
std::int64_t rowCount(std::int32_t height) {
  return height < 0 ? -std::int64_t{height} : std::int64_t{height};
}

// The file's bytes read as a stream, without copying them.
class SpanStream final : public ReadStream {
 public:
  explicit SpanStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t read(void* buffer, std::size_t count) override {
    if (position_ >= bytes_.size()) return 0;
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - position_));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::uint64_t size() const override { return bytes_.size(); }
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override { position_ = position; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// Storage for `bytes` of RGBA, refused as the platform refuses storage it cannot make.
std::vector<std::uint8_t> rgbaStorage(std::size_t bytes) {
  try {
    return std::vector<std::uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources(ENOMEM);
  }
}

// One row of 0xAARRGGBB colours stored as RGBA, opaque.
void putRgba(const Argb* colors, std::size_t width, std::uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x) {
    out[4 * x] = static_cast<std::uint8_t>(colors[x] >> 16);
    out[4 * x + 1] = static_cast<std::uint8_t>(colors[x] >> 8);
    out[4 * x + 2] = static_cast<std::uint8_t>(colors[x]);
    out[4 * x + 3] = 255;
  }
}

// Rows of uncompressed pixels, each read through one padded row where the file holds
// only part of it or none.
class UncompressedRows {
 public:
  UncompressedRows(std::span<const std::uint8_t> pixels, const BmpConfig& config)
      : pixels_(pixels),
        reader_(pixels::Layout::of(config.info.bmiHeader.biBitCount,
                                   config.info.bmiHeader.biCompression, config.info.bmiMasks,
                                   &config.info.bmiColors)),
        alpha_(config.alphaMask),
        withAlpha_(config.alphaMask != 0),
        topDown_(config.info.bmiHeader.biHeight < 0),
        bytesPerPixel_(config.info.bmiHeader.biBitCount / 8),
        width_(config.info.bmiHeader.biWidth),
        height_(rowCount(config.info.bmiHeader.biHeight)),
        stride_(static_cast<std::size_t>(
            limits::rowStride(config.info.bmiHeader.biWidth, config.info.bmiHeader.biBitCount))),
        padded_(stride_),
        colors_(static_cast<std::size_t>(width_)) {}

  // Row y, counted from the top, as RGBA into `out`; returns how many rows from it on
  // are the same because the file holds none of them.
  int read(std::int64_t y, std::uint8_t* out) {
    const std::uint64_t stored = static_cast<std::uint64_t>(topDown_ ? y : height_ - 1 - y);
    const std::uint64_t begin = stored * stride_;
    const std::uint8_t* row = nullptr;
    std::int64_t same = 1;
    if (begin + stride_ <= pixels_.size()) {
      row = pixels_.data() + begin;
    } else {
      std::fill(padded_.begin(), padded_.end(), std::uint8_t{0});
      if (begin < pixels_.size()) {
        std::copy(pixels_.begin() + static_cast<std::ptrdiff_t>(begin), pixels_.end(),
                  padded_.begin());
      } else {
        // Every row further from the stored start than this one is missing too.
        const std::uint64_t held = (pixels_.size() + stride_ - 1) / stride_;
        same = topDown_ ? height_ - y : height_ - static_cast<std::int64_t>(held) - y;
      }
      row = padded_.data();
    }
    reader_.read(row, 0, width_, colors_.data());
    putRgba(colors_.data(), static_cast<std::size_t>(width_), out);
    if (withAlpha_) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
        std::uint32_t pixel = 0;
        for (int b = 0; b < bytesPerPixel_; ++b) {
          pixel |=
              std::uint32_t{
                  row[x * static_cast<std::size_t>(bytesPerPixel_) + static_cast<std::size_t>(b)]}
              << (8 * b);
        }
        out[4 * x + 3] = alpha_.read(pixel);
      }
    }
    return static_cast<int>(std::clamp<std::int64_t>(same, 1, height_ - y));
  }

 private:
  std::span<const std::uint8_t> pixels_;
  pixels::RowReader reader_;
  pixels::Channel alpha_;
  bool withAlpha_;
  bool topDown_;
  int bytesPerPixel_;
  int width_;
  std::int64_t height_;
  std::size_t stride_;
  std::vector<std::uint8_t> padded_;
  std::vector<Argb> colors_;
};

void decodeRows(std::span<const std::uint8_t> pixels, const BmpConfig& config, RgbaImage& image) {
  UncompressedRows rows(pixels, config);
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    rows.read(y, image.rgba.data() + static_cast<std::size_t>(y) * rowBytes);
  }
}

// The layout that looks an index byte up in the picture's whole table.
pixels::Layout indexLayout(const BmpConfig& config) {
  pixels::Layout layout;
  layout.encoding = pixels::Encoding::Indexed;
  layout.bits = 8;
  layout.table = &config.info.bmiColors;
  return layout;
}

// Run-length pixels, decoded to an index a pixel and looked up in the whole table.
void decodeRunLength(std::span<const std::uint8_t> data, const BmpConfig& config,
                     RgbaImage& image) {
  const BITMAPINFOHEADER& h = config.info.bmiHeader;
  std::vector<std::uint8_t> indexes;
  try {
    indexes = rle::decode(data.data(), data.size(), image.width, image.height,
                          h.biCompression == BI_RLE4);
  } catch (const std::bad_alloc&) {
    throw EOSError(ENOMEM);
  }
  const pixels::RowReader reader(indexLayout(config));
  const auto width = static_cast<std::size_t>(image.width);
  std::vector<Argb> colors(width);
  for (int y = 0; y < image.height; ++y) {
    // The indexes come bottom row first.
    reader.read(indexes.data() + static_cast<std::size_t>(image.height - 1 - y) * width, 0,
                image.width, colors.data());
    putRgba(colors.data(), width, image.rgba.data() + static_cast<std::size_t>(y) * width * 4);
  }
}

// A bitmap file's rows, top first, decoded from the file's bytes as they are asked for.
class BmpRowSource final : public RowSource {
 public:
  BmpRowSource(std::span<const std::uint8_t> pixels, const BmpConfig& config)
      : config_(config),
        width_(config_.info.bmiHeader.biWidth),
        height_(static_cast<int>(rowCount(config_.info.bmiHeader.biHeight))) {
    const BITMAPINFOHEADER& h = config_.info.bmiHeader;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
      runLength_.emplace(pixels.data(), pixels.size(), width_, height_, h.biCompression == BI_RLE4);
      indexReader_.emplace(indexLayout(config_));
      indexes_.resize(static_cast<std::size_t>(width_));
      colors_.resize(static_cast<std::size_t>(width_));
      // Each index's colour as the pixel rows give it, for rows given as runs.
      std::array<std::uint8_t, 256> everyIndex;
      for (std::size_t i = 0; i < everyIndex.size(); ++i) {
        everyIndex[i] = static_cast<std::uint8_t>(i);
      }
      std::array<Argb, 256> colors;
      indexReader_->read(everyIndex.data(), 0, 256, colors.data());
      std::array<std::uint8_t, 256 * 4> rgba;
      putRgba(colors.data(), colors.size(), rgba.data());
      for (std::size_t i = 0; i < indexColours_.size(); ++i) {
        std::copy_n(rgba.data() + 4 * i, 4, indexColours_[i].begin());
      }
    } else {
      uncompressed_.emplace(pixels, config_);
    }
  }

  int width() const override { return width_; }
  int height() const override { return height_; }

  bool givesRuns() const override { return runLength_.has_value(); }

  int nextRuns(std::vector<ColourRun>& runs) override {
    if (!runLength_) return RowSource::nextRuns(runs);
    const int same = runLength_->runs(height_ - 1 - y_, indexRuns_);
    runs.clear();
    for (const rle::IndexRun& run : indexRuns_) {
      addRun(runs, indexColours_[run.first], indexColours_[run.second], run.length);
    }
    y_ += same;
    return same;
  }

  int next(std::uint8_t* row) override {
    int same = 1;
    if (runLength_) {
      // The run-length data runs from the bottom row up.
      same = runLength_->row(height_ - 1 - y_, indexes_.data());
      indexReader_->read(indexes_.data(), 0, width_, colors_.data());
      putRgba(colors_.data(), static_cast<std::size_t>(width_), row);
    } else {
      same = uncompressed_->read(y_, row);
    }
    y_ += same;
    return same;
  }

 private:
  BmpConfig config_;
  int width_;
  int height_;
  int y_ = 0;
  std::optional<UncompressedRows> uncompressed_;
  std::optional<rle::RowDecoder> runLength_;
  std::optional<pixels::RowReader> indexReader_;
  std::vector<std::uint8_t> indexes_;
  std::vector<Argb> colors_;
  std::array<RgbaColour, 256> indexColours_{};
  std::vector<rle::IndexRun> indexRuns_;
};

// The checks of the header that decoding the pixels needs, whether they are decoded whole
// or a row at a time.
void checkPixelLayout(const BmpConfig& config) {
  const BITMAPINFOHEADER& h = config.info.bmiHeader;
  if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
    const int expectedBits = h.biCompression == BI_RLE8 ? 8 : 4;
    // Run-length rows always run bottom-up; a top-down run-length picture does not exist.
    if (h.biBitCount != expectedBits || h.biHeight < 0) failInvalid();
  } else if (!pixels::validLayout(h.biBitCount, h.biCompression, config.info.bmiMasks)) {
    failInvalid();
  }
}

}  // namespace

BmpConfig readBmpConfig(ReadStream& stream, const limits::Limits& caps) {
  const std::uint64_t start = stream.position();
  const std::uint64_t budget = stream.remaining();

  auto fileHeader = readArray<kFileHeaderSize>(stream);
  ByteReader fileFields(fileHeader);
  if (fileFields.u16() != kBitmapFileType) failInvalid();
  fileFields.skip(8);
  const std::uint32_t offBits = fileFields.u32();

  ParsedHeader parsed = readHeader(stream);
  BmpConfig config;
  config.info = std::move(parsed.info);
  config.headerSize = parsed.headerSize;
  BITMAPINFO& info = config.info;
  BITMAPINFOHEADER& h = info.bmiHeader;
  if (h.biPlanes != 1) failInvalid();

  const bool fields = (h.biBitCount == 16 || h.biBitCount == 32) && h.biCompression == BI_BITFIELDS;
  // Only a plain info header is followed by its masks; a larger one already held them.
  if (parsed.headerSize == kInfoHeaderSize && fields) {
    auto maskBytes = readArray<kMaskBytes>(stream);
    ByteReader masks(maskBytes);
    for (std::uint32_t& mask : info.bmiMasks) mask = masks.u32();
  }
  if (fields) config.alphaMask = parsed.alphaMask;

  std::uint64_t colorCount = h.biClrUsed;
  if (colorCount == 0 && (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8)) {
    colorCount = std::uint64_t{1} << h.biBitCount;
  }
  h.biClrUsed = static_cast<std::uint32_t>(colorCount);
  if (stream.remaining() < colorCount * parsed.entrySize) throw EReadError();
  info.bmiColors = readColorTable(stream, colorCount, parsed.entrySize);

  // Files with a gap before their pixels (an embedded profile, padding) say where the
  // pixels are in bfOffBits; an offset that points back into the headers or past the
  // end is a writer's mistake, and the pixels are then taken right after the table.
  const std::uint64_t tableEnd = stream.position() - start;
  if (offBits >= tableEnd && offBits < budget) skipBytes(stream, offBits - tableEnd);
  const std::uint64_t remaining = stream.remaining();

  checkSides(h);
  const std::int64_t height = rowCount(h.biHeight);
  // A header may claim any size; a picture over the cap is refused before anything is made
  // for it, however few bytes the file has to fill it.
  if (!caps.pixelsAllowed(h.biWidth, height)) {
    throw EInvalidGraphic(caps.overPixelLimitText(h.biWidth, height));
  }
  std::uint64_t imageSize = h.biSizeImage;
  if (imageSize == 0) {
    // A size too large to count is far more than any file holds; the budget caps it.
    imageSize = static_cast<std::uint64_t>(
        limits::checkedMul(limits::rowStride(h.biWidth, h.biBitCount), height)
            .value_or(std::numeric_limits<std::int64_t>::max()));
  }
  config.pixelBytes = std::min(imageSize, remaining);
  h.biSizeImage = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(imageSize, std::numeric_limits<std::uint32_t>::max()));
  return config;
}

RgbaImage decodeBmp(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  if (file.empty()) failInvalid();
  SpanStream stream(file);
  const BmpConfig config = readBmpConfig(stream, caps);
  const BITMAPINFOHEADER& h = config.info.bmiHeader;
  const std::int64_t rows = rowCount(h.biHeight);

  // The pixels' own storage is weighed as if it were made, so a picture fails here
  // exactly as it would when read into storage of its layout: run-length pictures at
  // the true-colour depth they are decoded to.
  const bool runLength = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
  checkPixelLayout(config);
  if (!caps.storageAllowed(h.biWidth, rows, runLength ? 32 : h.biBitCount)) {
    throw EOSError(ENOMEM);
  }
  // Four bytes a pixel can be far more than the file's own storage at one bit a pixel.
  if (!caps.storageAllowed(h.biWidth, rows, 32)) throw EOutOfResources(ENOMEM);

  RgbaImage image;
  image.width = h.biWidth;
  image.height = static_cast<int>(rows);
  image.rgba = rgbaStorage(static_cast<std::size_t>(image.width) *
                           static_cast<std::size_t>(image.height) * 4);
  const auto at = static_cast<std::size_t>(stream.position());
  const std::span<const std::uint8_t> pixels =
      file.subspan(at, static_cast<std::size_t>(config.pixelBytes));
  if (runLength) {
    decodeRunLength(pixels, config, image);
  } else {
    decodeRows(pixels, config, image);
  }
  return image;
}

std::unique_ptr<RowSource> bmpRows(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  if (file.empty()) failInvalid();
  SpanStream stream(file);
  const BmpConfig config = readBmpConfig(stream, caps);
  const BITMAPINFOHEADER& h = config.info.bmiHeader;
  checkPixelLayout(config);
  const std::int64_t rows = rowCount(h.biHeight);
  // Nothing of the picture's size is held, but the resampling works out weights for each
  // of its columns and rows, so no side may be longer than any picture's.
  if (h.biWidth > limits::kMaxDimension || rows > limits::kMaxDimension) {
    throw EInvalidGraphic(limits::overSideLimitText(h.biWidth, rows, limits::kMaxDimension));
  }
  const auto at = static_cast<std::size_t>(stream.position());
  return std::make_unique<BmpRowSource>(
      file.subspan(at, static_cast<std::size_t>(config.pixelBytes)), config);
}

}  // namespace tarvello
