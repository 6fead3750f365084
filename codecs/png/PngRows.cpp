#include "codecs/png/PngRows.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "codecs/png/Png.h"

namespace tarvello::png {

namespace {

// The predictor of the Paeth filter for one byte: `left` is the byte one pixel to the
// left, `up` the byte above, `corner` the one above `left` (each 0 off the picture). The
// distances of the estimate left + up - corner from each are taken directly, in 16 bits
// and with selects in place of branches, so the loop over a row becomes vector code: it
// is the costliest of the five filters.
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

// A filtered row's cost: its bytes read as signed numbers, summed without their signs.
// min(v, 256 - v) is that size without a branch for the compiler to guess: the rows of a
// noisy picture would have it guess wrong half the time.
std::uint64_t signedSum(const std::uint8_t* bytes, std::size_t length) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    sum += std::min(bytes[i], static_cast<std::uint8_t>(-bytes[i]));
  }
  return sum;
}

void appendNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

RowFilter::RowFilter(std::size_t length) : length_(length), above_(length, 0) {
  for (std::vector<std::uint8_t>& bytes : tried_) bytes.resize(length);
}

void RowFilter::filter(const std::uint8_t* row, std::uint8_t* out) {
  // Each filter is one plain pass over the row, which the compiler turns into vector code
  // (this file is built with the cost model that allows it); the first pixel, which has
  // nothing to its left, is done apart.
  const std::uint8_t* up = above_.data();
  const std::size_t n = length_;
  // A row that repeats the one above it, after a row that did the same, is filtered from
  // the very bytes the row before was, so it takes that row's outcome: a picture of one
  // colour costs a compare a row.
  const bool repeat = std::equal(row, row + n, up);
  if (repeat && steady_) {
    std::copy_n(steadyRow_.data(), n + 1, out);
    return;
  }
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
  std::uint64_t bestCost = signedSum(tried_[0].data(), n);
  for (std::size_t f = 1; f < tried_.size(); ++f) {
    const std::uint64_t cost = signedSum(tried_[f].data(), n);
    if (cost < bestCost) {
      bestCost = cost;
      best = f;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::copy_n(tried_[best].data(), n, out + 1);
  std::copy_n(row, n, above_.begin());
  steady_ = repeat;
  if (repeat) {
    steadyRow_.resize(n + 1);
    std::copy_n(out, n + 1, steadyRow_.begin());
  }
}

std::vector<std::uint8_t> deflatePiece(std::span<const std::uint8_t> window,
                                       std::span<const std::uint8_t> piece, bool last) {
  z_stream stream{};
  // A negative window size asks for the bare compressed data: the pieces are joined under
  // one header and one checksum.
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
    throw std::bad_alloc();
  }
  struct End {
    z_stream* stream;
    ~End() { deflateEnd(stream); }
  } end{&stream};
  if (!window.empty() &&
      deflateSetDictionary(&stream, window.data(), static_cast<uInt>(window.size())) != Z_OK) {
    throw std::bad_alloc();
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, piece.size()) + 16);
  stream.next_in = const_cast<Bytef*>(piece.data());
  stream.avail_in = static_cast<uInt>(piece.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) throw std::bad_alloc();
  out.resize(out.size() - stream.avail_out);
  return out;
}

std::vector<std::uint8_t> rgbaHeader(int width, int height) {
  std::vector<std::uint8_t> header;
  appendNumber(header, static_cast<std::uint32_t>(width));
  appendNumber(header, static_cast<std::uint32_t>(height));
  // 8 bits a sample, red, green, blue and alpha, deflate, adaptive filters, no interlace.
  header.insert(header.end(), {8, kPngColorRgba, 0, 0, 0});
  return header;
}

void writeChunk(WriteStream& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> head;
  appendNumber(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  // The check sum runs over every compressed byte written, a large image's megabytes;
  // libdeflate's carry-less multiply form takes a small part of the time of a byte at a
  // time, for the same value.
  std::uint32_t crc = libdeflate_crc32(0, type, 4);
  // Given no buffer, libdeflate starts over instead of leaving the sum as it is.
  if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
  std::vector<std::uint8_t> tail;
  appendNumber(tail, crc);
  out.writeExact(head.data(), head.size());
  if (!data.empty()) out.writeExact(data.data(), data.size());
  out.writeExact(tail.data(), tail.size());
}

}  // namespace tarvello::png
