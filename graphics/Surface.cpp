/*
 * Keeps a picture's pixels in a buffer that copies of a Surface share, plus a state for each row:
 * the row holds its own bytes in the buffer, was never written and reads as zero, or shares one of
 * the pattern rows, where pattern 0 is the zero row. Copying shares the buffer, and ownPixels
 * gives a surface a buffer of its own before any write, copying only rows that hold their own
 * bytes. Writers go through scanLine, storageRows or bits, which first turn the rows they hand out
 * into own rows. Readers use the const scanLine and forEachStorageBlock, which read shared rows
 * straight from their patterns.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Contract.h"
#include "base/Limits.h"
#include "graphics/Gdi.h"

namespace tarvello {

// Every row starts unwritten over a zero buffer, and patterns_ starts with a single zero row as
// pattern 0, which unwritten rows read. The height drops the header's sign, and topDown_ keeps it
// for info().
Surface::Surface(SurfaceKind kind, const BITMAPINFO& info)
    : kind_(kind),
      width_(info.bmiHeader.biWidth),
      height_(info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight),
      bitsPerPixel_(info.bmiHeader.biBitCount),
      topDown_(info.bmiHeader.biHeight < 0),
      compression_(info.bmiHeader.biCompression),
      masks_(info.bmiMasks),
      colors_(info.bmiColors),
      stride_(static_cast<std::size_t>(limits::rowStride(width_, bitsPerPixel_))),
      byteSize_(stride_ * static_cast<std::size_t>(height_)),
      pixels_(std::make_shared<LargeBuffer>(byteSize_, LargeBuffer::Fill::Zero)),
      rowState_(static_cast<std::size_t>(height_), kUnwrittenRow),
      patterns_{std::vector<std::uint8_t>(stride_, 0)} {}

// Copies the row states and patterns but shares the pixel buffer, so neither surface may write it
// until ownPixels has given the writer a buffer of its own.
Surface::Surface(const Surface& other)
    : kind_(other.kind_),
      width_(other.width_),
      height_(other.height_),
      bitsPerPixel_(other.bitsPerPixel_),
      topDown_(other.topDown_),
      compression_(other.compression_),
      masks_(other.masks_),
      colors_(other.colors_),
      stride_(other.stride_),
      byteSize_(other.byteSize_),
      pixels_(other.pixels_),
      rowState_(other.rowState_),
      patterns_(other.patterns_) {}

void Surface::ownPixels() const {
  // A use count of one means no copy shares the buffer, so this surface may already write it.
  if (pixels_.use_count() <= 1) return;
  // Rows never written keep the zero new storage has, and shared rows are read from their
  // patterns: only rows of their own are copied, a run at a time.
  auto own = std::make_shared<LargeBuffer>(byteSize_, LargeBuffer::Fill::Zero);
  std::size_t row = 0;
  while (row < rowState_.size()) {
    if (rowState_[row] != kOwnRow) {
      ++row;
      continue;
    }
    std::size_t end = row;
    while (end < rowState_.size() && rowState_[end] == kOwnRow) ++end;
    // A run of own rows moves in one copy: with rows 3 to 5 own and a stride of 100, bytes 300 to
    // 599 move at once.
    std::memcpy(own->data() + row * stride_, pixels_->data() + row * stride_,
                (end - row) * stride_);
    row = end;
  }
  pixels_ = std::move(own);
}

void Surface::ownRow(std::size_t row) {
  // The caller writes the row, whatever state it is in.
  ownPixels();
  std::uint32_t& state = rowState_[row];
  if (state == kOwnRow) return;
  // A row never written still holds the zero its storage was made with.
  if (state != kUnwrittenRow) {
    std::memcpy(pixels_->data() + row * stride_, patterns_[state].data(), stride_);
  }
  state = kOwnRow;
}

// Turns every row into an own row, so the buffer alone holds the whole picture. The early return
// leaves a buffer that copies share untouched when there is nothing to fill.
void Surface::ownAllRows() const {
  const bool allOwn = std::all_of(rowState_.begin(), rowState_.end(),
                                  [](std::uint32_t state) { return state == kOwnRow; });
  if (allOwn) return;
  ownPixels();
  for (std::size_t row = 0; row < rowState_.size(); ++row) {
    std::uint32_t& state = rowState_[row];
    if (state == kOwnRow) continue;
    if (state != kUnwrittenRow) {
      std::memcpy(pixels_->data() + row * stride_, patterns_[state].data(), stride_);
    }
    state = kOwnRow;
  }
}

std::uint8_t* Surface::bits() {
  // This call is needed besides ownAllRows, which skips ownPixels when every row is already own.
  // Without it the caller would write a buffer that a copy still reads.
  ownPixels();
  ownAllRows();
  return pixels_->data();
}

const std::uint8_t* Surface::bits() const {
  // Reading needs no private buffer, only every row's bytes in it.
  ownAllRows();
  return pixels_->data();
}

std::uint8_t* Surface::scanLine(int y) {
  const std::size_t row = storageRow(y);
  ownRow(row);
  return pixels_->data() + row * stride_;
}

// Hands out pattern bytes for a row without bytes of its own, so reading never copies. An
// unwritten row reads pattern 0.
const std::uint8_t* Surface::scanLine(int y) const {
  const std::size_t row = storageRow(y);
  const std::uint32_t state = rowState_[row];
  if (state == kOwnRow) return pixels_->data() + row * stride_;
  return patterns_[state == kUnwrittenRow ? 0 : state].data();
}

// Gives -1 for an own row and the pattern index otherwise. An unwritten row counts as pattern 0,
// so rows never written and rows sharing the zero row look alike to a caller.
int Surface::sharedRow(int y) const {
  const std::uint32_t state = rowState_[storageRow(y)];
  if (state == kOwnRow) return -1;
  return state == kUnwrittenRow ? 0 : static_cast<int>(state);
}

int Surface::addPattern(std::vector<std::uint8_t> row) {
  expects(row.size() == stride_, "a shared row is one stride long");
  patterns_.push_back(std::move(row));
  return static_cast<int>(patterns_.size() - 1);
}

// Sharing replaces whatever the row held. An own row's old bytes stay in the buffer but are no
// longer read, and ownPixels does not copy them.
void Surface::shareRow(int y, int index) {
  expects(index >= 0 && static_cast<std::size_t>(index) < patterns_.size(),
          "a row shares a pattern the surface has");
  std::uint32_t& state = rowState_[storageRow(y)];
  // A row never written already is the zero pattern, bytes and all.
  if (index == 0 && state == kUnwrittenRow) return;
  state = static_cast<std::uint32_t>(index);
}

// Renumbering keeps the patterns in order, so pattern 0 stays 0. Example: of 20 patterns, rows use
// 5 and 17; the kept patterns are 0, 5 and 17, and rows that read 5 now read 1 while those that
// read 17 read 2.
void Surface::dropUnusedPatterns() {
  constexpr std::size_t kFewPatterns = 16;
  // With 16 patterns or fewer the table is left as it is, unused patterns included.
  if (patterns_.size() <= kFewPatterns) return;
  std::vector<bool> used(patterns_.size(), false);
  used[0] = true;
  for (const std::uint32_t state : rowState_) {
    if (state != kOwnRow && state != kUnwrittenRow) used[state] = true;
  }
  std::vector<std::uint32_t> renumbered(patterns_.size(), 0);
  std::vector<std::vector<std::uint8_t>> kept;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (!used[i]) continue;
    renumbered[i] = static_cast<std::uint32_t>(kept.size());
    kept.push_back(std::move(patterns_[i]));
  }
  for (std::uint32_t& state : rowState_) {
    if (state != kOwnRow && state != kUnwrittenRow) state = renumbered[state];
  }
  patterns_ = std::move(kept);
}

// Returns `count` storage rows as one run of own bytes to write. The check is written as count <=
// size - first so that first + count cannot overflow.
std::uint8_t* Surface::storageRows(std::size_t first, std::size_t count) {
  expects(first <= rowState_.size() && count <= rowState_.size() - first,
          "storage rows inside the picture");
  ownPixels();
  for (std::size_t row = first; row < first + count; ++row) ownRow(row);
  return pixels_->data() + first * stride_;
}

// Hands the whole picture to `sink` in storage order. Runs of own rows go out straight from the
// buffer, and runs of one shared state go out without making their rows own.
void Surface::forEachStorageBlock(
    const std::function<void(const std::uint8_t*, std::size_t)>& sink) const {
  // Rows sharing one pattern go out from a buffer of that pattern repeated, filled once.
  const std::size_t rowsPerBlock = std::max<std::size_t>(1, (std::size_t{1} << 20) / stride_);
  std::vector<std::uint8_t> repeated;
  std::uint32_t repeatedState = kOwnRow;
  std::size_t row = 0;
  while (row < rowState_.size()) {
    const std::uint32_t state = rowState_[row];
    std::size_t end = row + 1;
    while (end < rowState_.size() && rowState_[end] == state) ++end;
    if (state == kOwnRow) {
      sink(pixels_->data() + row * stride_, (end - row) * stride_);
      row = end;
      continue;
    }
    const std::size_t runRows = std::min(end - row, rowsPerBlock);
    // The repeated buffer is rebuilt only for a new state or a longer run. kUnwrittenRow and
    // pattern 0 count as different states here, though their bytes are alike.
    if (repeatedState != state || repeated.size() < runRows * stride_) {
      const std::vector<std::uint8_t>& pattern = patterns_[state == kUnwrittenRow ? 0 : state];
      repeated.resize(runRows * stride_);
      for (std::size_t i = 0; i < runRows; ++i) {
        std::memcpy(repeated.data() + i * stride_, pattern.data(), stride_);
      }
      repeatedState = state;
    }
    for (; row < end; row += std::min(end - row, rowsPerBlock)) {
      sink(repeated.data(), std::min(end - row, rowsPerBlock) * stride_);
    }
  }
}

BITMAPINFO Surface::info() const {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width_;
  // A top-down surface gets a negative height, as in the header it was made from.
  info.bmiHeader.biHeight = topDown_ ? -height_ : height_;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bitsPerPixel_);
  info.bmiHeader.biCompression = compression_;
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(byteSize_);
  info.bmiMasks = masks_;
  info.bmiColors = colors_;
  return info;
}

}  // namespace tarvello
