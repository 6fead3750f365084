// Pictures read a row at a time, top row first, so that work on a picture can cost what it
// makes rather than what the picture's header claims.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// Red, green, blue, alpha.
using RgbaColour = std::array<std::uint8_t, 4>;

// Whether two colours are the same, as one 32-bit compare: runs are compared as often as
// pixels in rows made of single pixels.
inline bool sameColour(const RgbaColour& a, const RgbaColour& b) {
  std::uint32_t x;
  std::uint32_t y;
  std::memcpy(&x, a.data(), sizeof x);
  std::memcpy(&y, b.data(), sizeof y);
  return x == y;
}

// `length` pixels side by side in a row, taking the colours `first` and `second` in turn
// from the first, as a 4-bit run-length bitmap's runs do; of one colour when both are the
// same. A run of one pixel has its one colour in both.
struct ColourRun {
  RgbaColour first{};
  RgbaColour second{};
  int length = 0;

  bool oneColour() const { return sameColour(first, second); }
  bool operator==(const ColourRun& other) const {
    return length == other.length && sameColour(first, other.first) &&
           sameColour(second, other.second);
  }
};

// Adds a run to the end of `runs`, joining it to the last one when both are of one and
// the same colour.
inline void addRun(std::vector<ColourRun>& runs, const RgbaColour& first, const RgbaColour& second,
                   int length) {
  const bool one = length == 1 || sameColour(first, second);
  if (one && !runs.empty() && runs.back().oneColour() && sameColour(runs.back().first, first)) {
    runs.back().length += length;
  } else {
    runs.push_back({first, one ? first : second, length});
  }
}

// The rows of one picture, handed out in order from the top. A reader that knows a run of
// rows is one row repeated (a run-length stream that ends early, rows a file does not
// hold) says so instead of handing each over.
class RowSource {
 public:
  virtual ~RowSource() = default;

  // The picture's sides, each 1 or more.
  virtual int width() const = 0;
  virtual int height() const = 0;

  // Writes the next row as RGBA into `row` (width() * 4 bytes) and returns how many rows,
  // this one first, are that same row: 1 or more, never past the last row. Called no more
  // often than there are rows. Fails with the reader's own failures.
  virtual int next(std::uint8_t* row) = 0;

  // Whether the rows are stored as runs of one colour, so that nextRuns() gives them at
  // what the runs cost rather than what their pixels do.
  virtual bool givesRuns() const { return false; }

  // The next row as runs, left to right, together width() long, a run of one colour
  // never after one of that same colour; returns what next() returns, and is called in its place.
  // This one reads the row's pixels and gathers them.
  virtual int nextRuns(std::vector<ColourRun>& runs) {
    pixels_.resize(static_cast<std::size_t>(width()) * 4);
    const int same = next(pixels_.data());
    runs.clear();
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
      const RgbaColour rgba{pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
      addRun(runs, rgba, rgba, 1);
    }
    return same;
  }

 private:
  std::vector<std::uint8_t> pixels_;
};

// The rows of a picture held whole.
class HeldRows final : public RowSource {
 public:
  explicit HeldRows(std::shared_ptr<const RgbaImage> picture) : picture_(std::move(picture)) {}

  int width() const override { return picture_->width; }
  int height() const override { return picture_->height; }
  int next(std::uint8_t* row) override {
    const std::size_t bytes = static_cast<std::size_t>(picture_->width) * 4;
    const std::uint8_t* from = picture_->rgba.data() + static_cast<std::size_t>(y_++) * bytes;
    std::copy_n(from, bytes, row);
    return 1;
  }

 private:
  std::shared_ptr<const RgbaImage> picture_;
  int y_ = 0;
};

// A picture that can be read from its top row as often as wanted, each time by a new
// RowSource, and whose sides are known before it is read.
struct PictureRows {
  int width = 0;
  int height = 0;
  std::function<std::unique_ptr<RowSource>()> open;

  // A picture already held whole.
  static PictureRows held(RgbaImage picture) {
    auto shared = std::make_shared<const RgbaImage>(std::move(picture));
    const int width = shared->width;
    const int height = shared->height;
    return {width, height, [shared] { return std::make_unique<HeldRows>(shared); }};
  }
};

}  // namespace tarvello
