// Pictures read a row at a time, top row first, so that work on a picture can cost what it
// makes rather than what the picture's header claims.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "image/Rgba.h"

namespace tarvello {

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
