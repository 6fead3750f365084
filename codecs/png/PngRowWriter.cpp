#include "codecs/png/PngRowWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <new>
#include <span>

#include "base/Crc32.h"
#include "base/Errors.h"
#include "base/Parallel.h"
#include "codecs/png/Png.h"

namespace tarvello {

namespace {

constexpr std::size_t kPixelBytes = 4;

// The stream must come out byte for byte as encodePng makes it, so these are its choices:
// zlib's level 6 with the filtered strategy, raw deflate pieces of about 64 KiB joined
// under one zlib header, each primed with the 32 KiB before it.
constexpr int kLevel = 6;
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};
constexpr std::uint64_t kPieceBytes = std::uint64_t{64} << 10;
constexpr std::uint64_t kWindowBytes = std::uint64_t{32} << 10;
// Whole pieces are compressed this many at a time, side by side; the rows held wait for
// no more than that.
constexpr std::size_t kPiecesAtOnce = 8;

int predictPaeth(int left, int up, int corner) {
  const int guess = left + up - corner;
  const int fromLeft = std::abs(guess - left);
  const int fromUp = std::abs(guess - up);
  const int fromCorner = std::abs(guess - corner);
  if (fromLeft <= fromUp && fromLeft <= fromCorner) return left;
  return fromUp <= fromCorner ? up : corner;
}

// A filtered row's cost: its bytes read as signed numbers, summed without their signs.
// The cheapest of the five filters is kept, the first of equals.
std::uint64_t signedSum(const std::uint8_t* bytes, std::size_t length) {
  // min(v, 256 - v) is the size of v read as signed, without a branch for the compiler to
  // guess: the rows of a noisy picture would have it guess wrong half the time.
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    sum += std::min(bytes[i], static_cast<std::uint8_t>(-bytes[i]));
  }
  return sum;
}

// Filters `row` against `above` into out[0] (the filter) and out[1..length]. Each filter
// is its own plain pass over the row, which the compiler turns into vector code; the
// first pixel, with nothing to its left, is done apart.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
               std::array<std::vector<std::uint8_t>, 5>& trial, std::uint8_t* out) {
  const std::size_t lead = std::min(length, kPixelBytes);
  std::uint8_t* sub = trial[1].data();
  std::uint8_t* up = trial[2].data();
  std::uint8_t* average = trial[3].data();
  std::uint8_t* paeth = trial[4].data();
  std::copy_n(row, length, trial[0].data());
  for (std::size_t i = 0; i < lead; ++i) {
    sub[i] = row[i];
    up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    average[i] = static_cast<std::uint8_t>(row[i] - above[i] / 2);
    // With nothing to the left, Paeth predicts the byte above.
    paeth[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  }
  for (std::size_t i = lead; i < length; ++i) {
    sub[i] = static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]);
  }
  for (std::size_t i = lead; i < length; ++i) {
    up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  }
  for (std::size_t i = lead; i < length; ++i) {
    average[i] = static_cast<std::uint8_t>(row[i] - (row[i - kPixelBytes] + above[i]) / 2);
  }
  for (std::size_t i = lead; i < length; ++i) {
    paeth[i] = static_cast<std::uint8_t>(
        row[i] - predictPaeth(row[i - kPixelBytes], above[i], above[i - kPixelBytes]));
  }
  std::size_t best = 0;
  std::uint64_t bestCost = signedSum(trial[0].data(), length);
  for (std::size_t f = 1; f < trial.size(); ++f) {
    const std::uint64_t cost = signedSum(trial[f].data(), length);
    if (cost < bestCost) {
      bestCost = cost;
      best = f;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::copy_n(trial[best].data(), length, out + 1);
}

// Raw deflate data of one piece after its window, ending on a byte boundary (or, for the
// last piece, ending the stream). zlib's state is released however it ends.
std::vector<std::uint8_t> deflatePiece(std::span<const std::uint8_t> window,
                                       std::span<const std::uint8_t> piece, bool last) {
  z_stream stream{};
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

void appendNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// A chunk of `data`, whose CRC-32 runs over the name and the data.
void writeChunk(WriteStream& out, const char (&name)[5], std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> head;
  appendNumber(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), name, name + 4);
  std::uint32_t crc = crc32::update(crc32::kStart, std::span(head).subspan(4));
  crc = crc32::finish(crc32::update(crc, data));
  std::vector<std::uint8_t> tail;
  appendNumber(tail, crc);
  out.writeExact(head.data(), head.size());
  if (!data.empty()) out.writeExact(data.data(), data.size());
  out.writeExact(tail.data(), tail.size());
}

}  // namespace

PngRowWriter::PngRowWriter(int width, int height) : width_(width), height_(height) {
  // The piece bounds are worked out as total * i / pieces in 64 bits; the bound keeps
  // that product from wrapping for any picture a reader could hand over.
  if (width <= 0 || height <= 0 || std::uint64_t(width) * height > (std::uint64_t{1} << 40)) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const std::size_t length = static_cast<std::size_t>(width) * kPixelBytes;
  above_.assign(length, 0);
  filtered_.resize(length + 1);
  for (std::vector<std::uint8_t>& bytes : trial_) bytes.resize(length);
  total_ = (std::uint64_t{length} + 1) * static_cast<std::uint64_t>(height);
  pieceCount_ = static_cast<std::size_t>(std::max<std::uint64_t>(1, total_ / kPieceBytes));
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::addRow(const std::uint8_t* rgba, int count) {
  if (count < 1 || count > height_ - rowsIn_) throw EInvalidGraphic(kBitmapImageNotValid);
  const std::size_t length = above_.size();
  for (int i = 0; i < count; ++i) {
    // A repeated row filters differently from its first showing (the row above it is
    // itself), so each is filtered in turn.
    filterRow(rgba, above_.data(), length, trial_, filtered_.data());
    std::copy_n(rgba, length, above_.begin());
    adler_ = static_cast<std::uint32_t>(adler32_z(adler_, filtered_.data(), filtered_.size()));
    held_.insert(held_.end(), filtered_.begin(), filtered_.end());
    ++rowsIn_;
    compressReady(false);
  }
}

void PngRowWriter::compressReady(bool all) {
  const auto pieceStart = [&](std::size_t i) { return total_ * i / pieceCount_; };
  const std::uint64_t heldTo = heldFrom_ + held_.size();
  std::size_t ready = nextPiece_;
  while (ready < pieceCount_ && pieceStart(ready + 1) <= heldTo) ++ready;
  const std::size_t count = ready - nextPiece_;
  if (count == 0 || (!all && count < kPiecesAtOnce)) return;
  std::vector<std::vector<std::uint8_t>> parts(count);
  const std::span<const std::uint8_t> held(held_);
  forEachOnCores(count, [&](std::size_t k) {
    const std::size_t i = nextPiece_ + k;
    const std::uint64_t from = pieceStart(i);
    const std::uint64_t to = pieceStart(i + 1);
    const std::uint64_t window = std::min(from, kWindowBytes);
    parts[k] = deflatePiece(held.subspan(from - window - heldFrom_, window),
                            held.subspan(from - heldFrom_, to - from), i + 1 == pieceCount_);
  });
  for (const std::vector<std::uint8_t>& part : parts) {
    compressed_.insert(compressed_.end(), part.begin(), part.end());
  }
  nextPiece_ = ready;
  // Only the window before the next piece is still needed.
  const std::uint64_t next = pieceStart(nextPiece_);
  const std::uint64_t keepFrom = next - std::min(next, kWindowBytes);
  if (keepFrom > heldFrom_) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(keepFrom - heldFrom_));
    heldFrom_ = keepFrom;
  }
}

void PngRowWriter::finish(WriteStream& out) {
  if (rowsIn_ != height_) throw EInvalidGraphic(kBitmapImageNotValid);
  compressReady(true);
  std::vector<std::uint8_t> header;
  appendNumber(header, static_cast<std::uint32_t>(width_));
  appendNumber(header, static_cast<std::uint32_t>(height_));
  // 8 bits a sample, red, green, blue and alpha, deflate, adaptive filters, no interlace.
  header.insert(header.end(), {8, kPngColorRgba, 0, 0, 0});
  // The zlib stream goes out whole as one chunk, whose length leads it: the header and
  // the checksum are put around the pieces here.
  compressed_.insert(compressed_.begin(), std::begin(kZlibHeader), std::end(kZlibHeader));
  appendNumber(compressed_, adler_);
  // PNG lengths have 31 bits.
  if (compressed_.size() > 0x7FFFFFFF) throw EInvalidGraphic(kBitmapImageNotValid);
  out.writeExact(kPngSignature, sizeof kPngSignature);
  writeChunk(out, "IHDR", header);
  writeChunk(out, "IDAT", compressed_);
  writeChunk(out, "IEND", {});
}

void PngRowWriter::addRows(RowSource& rows) {
  if (rows.width() != width_ || rows.height() != height_ - rowsIn_) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  std::vector<std::uint8_t> row(above_.size());
  while (rowsIn_ < height_) addRow(row.data(), rows.next(row.data()));
}

}  // namespace tarvello
