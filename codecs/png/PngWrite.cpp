#include "codecs/png/PngWrite.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <span>

#include "base/Crc32.h"
#include "base/Errors.h"
#include "codecs/png/Png.h"
#include "base/Parallel.h"

namespace tarvello {

namespace {

constexpr std::size_t kBytesPerPixel = 4;

// Level 6, zlib's own default: on a 256 x 256 icon image it takes three quarters of the
// time of level 7 and a third of level 9's, for a stream 0.4 to 1.3 per cent longer than
// level 7's (a photograph, 40 drawn icons), and the PNG image is most of the cost of
// making an icon after reading its source.
constexpr int kLevel = 6;

// The zlib stream's header: deflate with a 32 KiB window, and the level named as zlib
// itself names it (level 6 is its default, 2 of 0 to 3), with check bits that make the
// two bytes a multiple of 31.
constexpr std::uint8_t kStreamMethod = 0x78;
constexpr std::uint8_t kLevelFlag = kLevel < 2 ? 0 : kLevel < 6 ? 1 : kLevel == 6 ? 2 : 3;
constexpr std::uint8_t kStreamFlags =
    static_cast<std::uint8_t>(kLevelFlag << 6 | (31 - (kStreamMethod << 8 | kLevelFlag << 6) % 31));
static_assert((kStreamMethod << 8 | kStreamFlags) % 31 == 0);

// The filtered rows are compressed in pieces of about this many bytes, each on a thread
// of its own, with the 32 KiB before it as its dictionary, so a piece finds the same
// matches it would in one long stream. The pieces depend only on the picture's size,
// never on the machine, so the same picture always gives the same bytes.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
constexpr std::size_t kWindowBytes = std::size_t{32} << 10;

// The predictors of the PNG row filters, for one byte: `left` is the byte one pixel to
// the left, `up` the byte above, `corner` the one above `left` (each 0 off the picture).
// The distances of the estimate left + up - corner from each are taken directly, in 16
// bits and with selects in place of branches, so the loop over a row becomes vector code:
// it is the costliest of the five filters.
inline std::uint8_t paeth(std::uint8_t left, std::uint8_t up, std::uint8_t corner) {
  const auto a = static_cast<std::int16_t>(left);
  const auto b = static_cast<std::int16_t>(up);
  const auto c = static_cast<std::int16_t>(corner);
  const auto toLeft = static_cast<std::int16_t>(b > c ? b - c : c - b);
  const auto toUp = static_cast<std::int16_t>(a > c ? a - c : c - a);
  const auto sum = static_cast<std::int16_t>(a + b - 2 * c);
  const auto toCorner = static_cast<std::int16_t>(sum < 0 ? -sum : sum);
  const std::uint8_t notLeft = toUp <= toCorner ? up : corner;
  return toLeft <= toUp && toLeft <= toCorner ? left : notLeft;
}

// Each row is filtered by the filter that leaves it the smallest sum of bytes read as
// signed values, the usual rule for pictures of many colours: small differences make
// long runs of small numbers, which compress best. A tie goes to the simpler filter.
class RowFilter {
 public:
  explicit RowFilter(std::size_t length) : length_(length), above_(length, 0) {
    for (std::vector<std::uint8_t>& bytes : tried_) bytes.resize(length);
  }

  // Writes the filter byte and the filtered row to `out`; the row becomes the one above
  // the next.
  void filter(const std::uint8_t* row, std::uint8_t* out) {
    // Each filter is one plain pass over the row, which the compiler turns into vector
    // code (this file is built with the cost model that allows it); the first pixel, which
    // has nothing to its left, is done apart.
    const std::uint8_t* up = above_.data();
    const std::size_t n = length_;
    const std::size_t first = std::min(n, kBytesPerPixel);
    std::uint8_t* sub = tried_[1].data();
    std::uint8_t* vertical = tried_[2].data();
    std::uint8_t* average = tried_[3].data();
    std::uint8_t* nearest = tried_[4].data();
    std::copy_n(row, n, tried_[0].data());
    for (std::size_t i = 0; i < first; ++i) {
      sub[i] = row[i];
      vertical[i] = static_cast<std::uint8_t>(row[i] - up[i]);
      average[i] = static_cast<std::uint8_t>(row[i] - up[i] / 2);
      nearest[i] = static_cast<std::uint8_t>(row[i] - paeth(0, up[i], 0));
    }
    for (std::size_t i = first; i < n; ++i) {
      sub[i] = static_cast<std::uint8_t>(row[i] - row[i - kBytesPerPixel]);
    }
    for (std::size_t i = first; i < n; ++i) {
      vertical[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    }
    for (std::size_t i = first; i < n; ++i) {
      average[i] = static_cast<std::uint8_t>(row[i] - (row[i - kBytesPerPixel] + up[i]) / 2);
    }
    for (std::size_t i = first; i < n; ++i) {
      nearest[i] = static_cast<std::uint8_t>(
          row[i] - paeth(row[i - kBytesPerPixel], up[i], up[i - kBytesPerPixel]));
    }
    std::size_t best = 0;
    std::uint64_t bestCost = UINT64_MAX;
    for (std::size_t f = 0; f < tried_.size(); ++f) {
      std::uint64_t cost = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t value = tried_[f][i];
        cost += value < 128 ? value : 256 - value;
      }
      if (cost < bestCost) {
        bestCost = cost;
        best = f;
      }
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::copy_n(tried_[best].data(), n, out + 1);
    std::copy_n(row, n, above_.begin());
  }

 private:
  std::size_t length_;
  std::vector<std::uint8_t> above_;
  std::array<std::vector<std::uint8_t>, 5> tried_;
};

// The picture's rows as the compressed stream holds them: each a filter byte, then the
// row's bytes filtered.
std::vector<std::uint8_t> filteredRows(const RgbaImage& image) {
  const std::size_t length = static_cast<std::size_t>(image.width) * kBytesPerPixel;
  std::vector<std::uint8_t> filtered((length + 1) * static_cast<std::size_t>(image.height));
  RowFilter filter(length);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    filter.filter(image.rgba.data() + y * length, filtered.data() + y * (length + 1));
  }
  return filtered;
}

// zlib's state, ended however the piece ends.
class Deflater {
 public:
  Deflater() {
    // A negative window size asks for the bare compressed data: the pieces are joined
    // under one header and one checksum.
    if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The compressed bytes of `piece`, after `before` as dictionary. A piece that is not
  // the last ends on a byte boundary with the stream left open.
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> before,
                                     std::span<const std::uint8_t> piece, bool last) {
    if (!before.empty() &&
        deflateSetDictionary(&stream_, before.data(), static_cast<uInt>(before.size())) != Z_OK) {
      throw std::bad_alloc();
    }
    std::vector<std::uint8_t> out(deflateBound(&stream_, piece.size()) + 16);
    stream_.next_in = const_cast<Bytef*>(piece.data());
    stream_.avail_in = static_cast<uInt>(piece.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0) throw std::bad_alloc();
    out.resize(out.size() - stream_.avail_out);
    return out;
  }

 private:
  z_stream stream_{};
};

// The zlib stream of the filtered rows: a header, the pieces compressed side by side, and
// the Adler-32 checksum of all of them.
std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& data) {
  const std::size_t pieces = std::max<std::size_t>(1, data.size() / kPieceBytes);
  std::vector<std::vector<std::uint8_t>> parts(pieces);
  forEachOnCores(pieces, [&](std::size_t i) {
    const std::size_t from = data.size() * i / pieces;
    const std::size_t to = data.size() * (i + 1) / pieces;
    const std::size_t window = std::min(from, kWindowBytes);
    const std::span<const std::uint8_t> all(data);
    parts[i] = Deflater().compress(all.subspan(from - window, window), all.subspan(from, to - from),
                                   i + 1 == pieces);
  });

  std::vector<std::uint8_t> stream = {kStreamMethod, kStreamFlags};
  for (const std::vector<std::uint8_t>& part : parts) {
    stream.insert(stream.end(), part.begin(), part.end());
  }
  const uLong adler = adler32_z(adler32_z(0, nullptr, 0), data.data(), data.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  }
  return stream;
}

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The zlib stream of the filtered rows in one piece by libdeflate, which keeps no state
// between calls and so cannot carry a dictionary from one piece into the next: splitting
// would lose the matches across each seam, and the images it is asked for are spread over
// the cores one whole image each instead.
std::vector<std::uint8_t> compressedWhole(const std::vector<std::uint8_t>& data) {
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kLevel));
  if (!compressor) throw std::bad_alloc();
  std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
  const std::size_t written = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(),
                                                       stream.data(), stream.size());
  // The bound is the library's own promise, so a shortfall is storage it could not have.
  if (written == 0) throw std::bad_alloc();
  stream.resize(written);
  return stream;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One chunk: its length, type, data and the CRC-32 of type and data.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              std::span<const std::uint8_t> data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const std::uint32_t crc = crc32::finish(crc32::update(
      crc32::kStart, std::span<const std::uint8_t>(out).subspan(typeAt, 4 + data.size())));
  putBigEndian(out, crc);
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbaImage& image, PngDeflater deflater) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * kBytesPerPixel) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const std::vector<std::uint8_t> rows = filteredRows(image);
  const std::vector<std::uint8_t> idat =
      deflater == PngDeflater::Libdeflate ? compressedWhole(rows) : compressed(rows);

  std::vector<std::uint8_t> png(std::begin(kPngSignature), std::end(kPngSignature));
  png.reserve(png.size() + 3 * 12 + 13 + idat.size());
  std::vector<std::uint8_t> header;
  putBigEndian(header, static_cast<std::uint32_t>(image.width));
  putBigEndian(header, static_cast<std::uint32_t>(image.height));
  // 8 bits a sample, colour type 6 (red, green, blue, alpha), deflate, adaptive
  // filtering, not interlaced.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", idat);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace tarvello
