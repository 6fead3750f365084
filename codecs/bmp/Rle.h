// Decoding of run-length bitmap data (BI_RLE8, BI_RLE4) into one index byte per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvello::rle {

// The indexes of a width x height picture, bottom row first, one byte per pixel and no
// padding. Pixels the data never sets stay 0. Runs are cut at the row's end, and a delta
// past it stops at it; a delta or end of line past the last row, an end-of-bitmap escape
// or data that ends early stops the decoding; nothing past `size` bytes is read. The
// caller checks the storage limits for width x height bytes first.
std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size, int width, int height,
                                 bool fourBits);

// Pixels side by side in a row taking two indexes in turn from the first, as a 4-bit run
// does; one index when both are the same.
struct IndexRun {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  int length = 0;
};

// The indexes of a run-length picture a row at a time, without holding the picture. One
// pass over the data's instructions (not its pixels) finds where the cursor enters each
// row; a row is then decoded from there when it is asked for, and gives what decode()
// gives for it. The data must outlive the decoder, which holds a few bytes a row.
class RowDecoder {
 public:
  RowDecoder(const std::uint8_t* data, std::size_t size, int width, int height, bool fourBits);

  // Writes the indexes of row y (counted from the bottom, as the data runs) into `out`,
  // `width` bytes, and returns how many rows from it downwards (y, y - 1, ...) are the
  // same: more than 1 only for rows the data never enters, which are all 0.
  int row(int y, std::uint8_t* out) const;

  // The same row as runs, left to right, together `width` long, a run of one index never
  // after one of that same index; returns what row() returns. What it costs follows the
  // row's instructions, not its pixels, but for absolute runs, whose pixels are bytes of
  // the data.
  int runs(int y, std::vector<IndexRun>& out) const;

 private:
  static constexpr std::size_t kNoStart = std::numeric_limits<std::size_t>::max();

  const std::uint8_t* data_;
  std::size_t size_;
  int width_;
  int height_;
  bool fourBits_;
  std::vector<std::size_t> starts_;  // where each row's instructions begin, or kNoStart
  std::vector<int> columns_;         // and the column the cursor enters it at
  std::vector<int> blankBelow_;      // rows never entered, from each one downwards
};

}  // namespace tarvello::rle
