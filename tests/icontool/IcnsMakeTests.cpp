// The macOS icon maker's reading of its sources: a picture that is both one of the sides
// as it is and the source the smaller sides are resampled from is read once, and still
// lands on its transparent square pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/Limits.h"
#include "codecs/icns/IcnsRead.h"
#include "icontool/IcnsMake.h"
#include "icontool/Sources.h"
#include "image/RowSource.h"

namespace tarvello {
namespace {

// A picture of distinct pixels whose rows come in runs of one repeated row where `runOf`
// says, as a run-length reader hands them over.
class RunRows final : public RowSource {
 public:
  RunRows(const RgbaImage& picture, std::vector<int> runOf)
      : picture_(picture), runOf_(std::move(runOf)) {}
  int width() const override { return picture_.width; }
  int height() const override { return picture_.height; }
  int next(std::uint8_t* row) override {
    const auto bytes = static_cast<std::size_t>(picture_.width) * 4;
    std::copy_n(picture_.rgba.data() + static_cast<std::size_t>(y_) * bytes, bytes, row);
    const int same = runOf_[static_cast<std::size_t>(y_)];
    y_ += same;
    return same;
  }

 private:
  const RgbaImage& picture_;
  std::vector<int> runOf_;
  int y_ = 0;
};

TEST(IcnsMake, PictureKeptAtItsSideAndResampledIsReadOnce) {
  // 32 x 20: on its square it is one of the sides as it is, and the 16 is resampled from
  // it. Rows 4 to 6 and 10 to 14 are one row repeated, given once with their counts.
  constexpr int kWidth = 32;
  constexpr int kHeight = 20;
  std::vector<int> runOf(kHeight, 1);
  runOf[4] = 3;
  runOf[10] = 5;
  RgbaImage picture{kWidth, kHeight, {}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      picture.rgba.insert(
          picture.rgba.end(),
          {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 11),
           static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(40 + x * 6)});
    }
  }
  // The rows a run stands for are its first row.
  for (int y = 5; y < 7; ++y) {
    std::copy_n(picture.rgba.data() + 4 * kWidth * 4, kWidth * 4,
                picture.rgba.data() + y * kWidth * 4);
  }
  for (int y = 11; y < 15; ++y) {
    std::copy_n(picture.rgba.data() + 10 * kWidth * 4, kWidth * 4,
                picture.rgba.data() + y * kWidth * 4);
  }

  int opens = 0;
  PictureRows counted{kWidth, kHeight, [&] {
                        ++opens;
                        return std::make_unique<RunRows>(picture, runOf);
                      }};
  const MadeIcon streamed = makeIcns({Art::rows({counted})}, {16, 32});
  EXPECT_EQ(opens, 1);

  // The 32 is the picture centred on a transparent square: six clear rows above, six below.
  RgbaImage square{kWidth, kWidth, std::vector<std::uint8_t>(kWidth * kWidth * 4, 0)};
  std::copy(picture.rgba.begin(), picture.rgba.end(), square.rgba.begin() + 6 * kWidth * 4);
  const std::vector<RgbaImage> sides = decodeIcnsPictures(streamed.bytes, limits::Limits{});
  ASSERT_EQ(sides.size(), 2u);
  EXPECT_EQ(sides[1].width, kWidth);
  EXPECT_EQ(sides[1].rgba, square.rgba);
  // The whole picture held gives the same file.
  EXPECT_EQ(streamed.bytes, makeIcns({Art::fixed({picture})}, {16, 32}).bytes);
  EXPECT_EQ(streamed.bytes, makeIcns({Art::fixed({square})}, {16, 32}).bytes);
}

}  // namespace
}  // namespace tarvello
