#include "codecs/bmp/BmpRead.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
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

// The rows of uncompressed pixels, each read through one padded row where the file
// holds only part of it or none.
void decodeRows(std::span<const std::uint8_t> pixels, const BmpConfig& config, RgbaImage& image) {
  const BITMAPINFOHEADER& h = config.info.bmiHeader;
  const int bits = h.biBitCount;
  const pixels::RowReader reader(
      pixels::Layout::of(bits, h.biCompression, config.info.bmiMasks, &config.info.bmiColors));
  const bool withAlpha = config.alphaMask != 0;
  const pixels::Channel alpha(config.alphaMask);
  const int bytesPerPixel = bits / 8;

  const auto width = static_cast<std::size_t>(image.width);
  const auto stride = static_cast<std::size_t>(limits::rowStride(image.width, bits));
  std::vector<std::uint8_t> padded(stride);
  std::vector<Argb> colors(width);
  for (int y = 0; y < image.height; ++y) {
    const std::size_t stored = static_cast<std::size_t>(h.biHeight < 0 ? y : image.height - 1 - y);
    const std::size_t begin = stored * stride;
    const std::uint8_t* row = nullptr;
    if (begin + stride <= pixels.size()) {
      row = pixels.data() + begin;
    } else {
      std::fill(padded.begin(), padded.end(), std::uint8_t{0});
      if (begin < pixels.size()) {
        std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(begin), pixels.end(),
                  padded.begin());
      }
      row = padded.data();
    }
    reader.read(row, 0, image.width, colors.data());
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    putRgba(colors.data(), width, out);
    if (!withAlpha) continue;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      for (int b = 0; b < bytesPerPixel; ++b) {
        pixel |= std::uint32_t{row[x * bytesPerPixel + b]} << (8 * b);
      }
      out[4 * x + 3] = alpha.read(pixel);
    }
  }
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
  pixels::Layout layout;
  layout.encoding = pixels::Encoding::Indexed;
  layout.bits = 8;
  layout.table = &config.info.bmiColors;
  const pixels::RowReader reader(layout);
  const auto width = static_cast<std::size_t>(image.width);
  std::vector<Argb> colors(width);
  for (int y = 0; y < image.height; ++y) {
    // The indexes come bottom row first.
    reader.read(indexes.data() + static_cast<std::size_t>(image.height - 1 - y) * width, 0,
                image.width, colors.data());
    putRgba(colors.data(), width, image.rgba.data() + static_cast<std::size_t>(y) * width * 4);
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
  if (runLength) {
    const int expectedBits = h.biCompression == BI_RLE8 ? 8 : 4;
    // Run-length rows always run bottom-up; a top-down run-length picture does not exist.
    if (h.biBitCount != expectedBits || h.biHeight < 0) failInvalid();
    if (!caps.storageAllowed(h.biWidth, rows, 32)) throw EOSError(ENOMEM);
  } else {
    if (!pixels::validLayout(h.biBitCount, h.biCompression, config.info.bmiMasks)) failInvalid();
    if (!caps.storageAllowed(h.biWidth, rows, h.biBitCount)) throw EOSError(ENOMEM);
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

}  // namespace tarvello
