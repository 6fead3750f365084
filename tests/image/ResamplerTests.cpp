// The resampler's area kernel against area averaging worked out plainly in double
// precision, pixel by pixel: made widths that are and are not a multiple of the columns it
// sums side by side, columns that read different numbers of source pixels, and pictures on
// a wider canvas, whose transparent columns it never visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "image/Resize.h"

namespace tarvello {
namespace {

// Pixels of every colour and opacity, with no pattern a wrong column would repeat.
RgbaImage noise(int width, int height) {
  RgbaImage image{width, height, {}};
  std::uint32_t state = 12345;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::uint8_t& byte : image.rgba) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

// How much of the source pixel [s, s + 1) the made pixel i covers, of a side scaled from
// `source` to `made` pixels.
double cover(int s, int i, int source, int made) {
  const double scale = static_cast<double>(source) / made;
  const double from = std::max<double>(s, i * scale);
  const double to = std::min<double>(s + 1, (i + 1) * scale);
  return std::max(0.0, to - from);
}

// The picture on its canvas averaged down to side x side, colours weighted by opacity.
RgbaImage plainAverage(const RgbaImage& picture, CanvasPlacement at, int side) {
  RgbaImage made{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      double sum[4] = {0, 0, 0, 0};
      double total = 0;
      for (int sy = 0; sy < at.canvasHeight; ++sy) {
        const double wy = cover(sy, y, at.canvasHeight, side);
        if (wy == 0) continue;
        for (int sx = 0; sx < at.canvasWidth; ++sx) {
          const double w = wy * cover(sx, x, at.canvasWidth, side);
          if (w == 0) continue;
          total += w;
          const int px = sx - at.left;
          const int py = sy - at.top;
          if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
          const std::uint8_t* p =
              picture.rgba.data() + (static_cast<std::size_t>(py) * picture.width + px) * 4;
          const double alpha = p[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += w * alpha * p[c] / 255.0;
          sum[3] += w * alpha;
        }
      }
      std::uint8_t* out = made.rgba.data() + (static_cast<std::size_t>(y) * side + x) * 4;
      const double alpha = sum[3] / total;
      const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
      };
      out[3] = byte(alpha);
      if (out[3] == 0) continue;
      for (int c = 0; c < 3; ++c) out[c] = byte(std::clamp(sum[c] / sum[3], 0.0, 1.0));
    }
  }
  return made;
}

struct PictureCase {
  int width;
  int height;
  const char* name;
};
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class ResamplerAgainstPlainAverage : public testing::TestWithParam<PictureCase> {};

TEST_P(ResamplerAgainstPlainAverage, EveryMadePixelWithinOneLevel) {
  const PictureCase& c = GetParam();
  const RgbaImage picture = noise(c.width, c.height);
  const CanvasPlacement at = CanvasPlacement::centredOnSquare(c.width, c.height);
  // 97 and 64 give columns reading two and three source pixels side by side; 13, 7 and 3
  // leave columns over after the last group of four; 1 reads everything.
  const std::vector<int> sides = {97, 64, 13, 7, 3, 1};
  std::vector<ResizeSize> sizes;
  for (int side : sides) sizes.push_back({side, side});
  RgbaResampler resampler(c.width, c.height, at, sizes);
  HeldRows rows(std::make_shared<const RgbaImage>(picture));
  resampler.read(rows);
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const RgbaImage made = resampler.made(i);
    const RgbaImage expected = plainAverage(picture, at, sides[i]);
    ASSERT_EQ(made.rgba.size(), expected.rgba.size()) << sides[i];
    int worst = 0;
    for (std::size_t b = 0; b < made.rgba.size(); ++b) {
      worst = std::max(worst, std::abs(made.rgba[b] - expected.rgba[b]));
    }
    EXPECT_LE(worst, 1) << "side " << sides[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ResamplerAgainstPlainAverage,
                         testing::Values(PictureCase{160, 160, "square"},
                                         PictureCase{150, 90, "wide_on_a_square_canvas"},
                                         PictureCase{70, 151, "tall_on_a_square_canvas"}),
                         [](const testing::TestParamInfo<PictureCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace tarvello
