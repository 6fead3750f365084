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
