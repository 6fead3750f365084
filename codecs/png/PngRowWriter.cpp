#include "codecs/png/PngRowWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <new>
#include <span>

#include "base/Errors.h"
#include "base/Parallel.h"
#include "codecs/png/Png.h"

namespace tarvello {

namespace {

// Whole pieces are compressed this many at a time, side by side; the rows held wait for
// no more than that.
constexpr std::size_t kPiecesAtOnce = 8;

void appendNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

PngRowWriter::PngRowWriter(int width, int height)
    : width_(width),
      height_(height),
      filter_(width > 0 ? static_cast<std::size_t>(width) * png::kBytesPerPixel : 0) {
  // The piece bounds are worked out as total * i / pieces in 64 bits; the bound keeps
  // that product from wrapping for any picture a reader could hand over.
  if (width <= 0 || height <= 0 || std::uint64_t(width) * height > (std::uint64_t{1} << 40)) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const std::size_t length = static_cast<std::size_t>(width) * png::kBytesPerPixel;
  filtered_.resize(length + 1);
  total_ = (std::uint64_t{length} + 1) * static_cast<std::uint64_t>(height);
  pieceCount_ = static_cast<std::size_t>(std::max<std::uint64_t>(1, total_ / png::kPieceBytes));
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::addRow(const std::uint8_t* rgba, int count) {
  if (count < 1 || count > height_ - rowsIn_) throw EInvalidGraphic(kBitmapImageNotValid);
  for (int i = 0; i < count; ++i) {
    // A repeated row filters differently from its first showing (the row above it is
    // itself), so each is filtered in turn.
    filter_.filter(rgba, filtered_.data());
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
    const std::uint64_t window = std::min(from, png::kWindowBytes);
    parts[k] = png::deflatePiece(held.subspan(from - window - heldFrom_, window),
                            held.subspan(from - heldFrom_, to - from), i + 1 == pieceCount_);
  });
  for (const std::vector<std::uint8_t>& part : parts) {
    compressed_.insert(compressed_.end(), part.begin(), part.end());
  }
  nextPiece_ = ready;
  // Only the window before the next piece is still needed.
  const std::uint64_t next = pieceStart(nextPiece_);
  const std::uint64_t keepFrom = next - std::min(next, png::kWindowBytes);
  if (keepFrom > heldFrom_) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(keepFrom - heldFrom_));
    heldFrom_ = keepFrom;
  }
}

void PngRowWriter::finish(WriteStream& out) {
  if (rowsIn_ != height_) throw EInvalidGraphic(kBitmapImageNotValid);
  compressReady(true);
  // The zlib stream goes out whole as one chunk, whose length leads it: the header and
  // the checksum are put around the pieces here.
  compressed_.insert(compressed_.begin(), {png::kStreamMethod, png::kStreamFlags});
  appendNumber(compressed_, adler_);
  // PNG lengths have 31 bits.
  if (compressed_.size() > 0x7FFFFFFF) throw EInvalidGraphic(kBitmapImageNotValid);
  out.writeExact(kPngSignature, sizeof kPngSignature);
  png::writeChunk(out, "IHDR", png::rgbaHeader(width_, height_));
  png::writeChunk(out, "IDAT", compressed_);
  png::writeChunk(out, "IEND", {});
}

void PngRowWriter::addRows(RowSource& rows) {
  if (rows.width() != width_ || rows.height() != height_ - rowsIn_) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  std::vector<std::uint8_t> row(filtered_.size() - 1);
  while (rowsIn_ < height_) addRow(row.data(), rows.next(row.data()));
}

}  // namespace tarvello
