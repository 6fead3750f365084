// The resampler's area kernel against area averaging worked out plainly in double
// precision, pixel by pixel: made widths that are and are not a multiple of the columns it
// sums side by side, columns that read different numbers of source pixels, and pictures on
// a wider canvas, whose transparent columns it never visits. Rows given as runs, and rows
// repeated, make the very bytes the same rows given pixel by pixel make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image/Resize.h"
#include "image/RowSource.h"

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

// Rows defined by their runs: each row a list of runs, each run one colour or two in turn,
// and how many rows from it are the same.
struct RunRows {
  int width = 0;
  std::vector<std::vector<ColourRun>> rows;  // distinct rows
  std::vector<int> repeats;                  // rows each stands for

  int height() const {
    int total = 0;
    for (int r : repeats) total += r;
    return total;
  }
  // The picture written out pixel by pixel.
  RgbaImage picture() const {
    RgbaImage image{width, height(), {}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::vector<std::uint8_t> row;
      for (const ColourRun& run : rows[r]) {
        for (int i = 0; i < run.length; ++i) {
          const RgbaColour& c = (i & 1) ? run.second : run.first;
          row.insert(row.end(), c.begin(), c.end());
        }
      }
      EXPECT_EQ(row.size(), static_cast<std::size_t>(width) * 4);
      for (int k = 0; k < repeats[r]; ++k)
        image.rgba.insert(image.rgba.end(), row.begin(), row.end());
    }
    return image;
  }
};

// A source that gives RunRows as runs, a repeated row once with its count.
class RunSource final : public RowSource {
 public:
  explicit RunSource(const RunRows& rows) : rows_(rows) {}
  int width() const override { return rows_.width; }
  int height() const override { return rows_.height(); }
  int next(std::uint8_t*) override {
    ADD_FAILURE() << "a source of runs is read as runs";
    return 1;
  }
  bool givesRuns() const override { return true; }
  int nextRuns(std::vector<ColourRun>& runs) override {
    runs = rows_.rows[at_];
    return rows_.repeats[at_++];
  }

 private:
  const RunRows& rows_;
  std::size_t at_ = 0;
};

// Rows of runs of every kind: one colour and two in turn, of odd and even lengths, single
// pixels, colours of every opacity (fully transparent ones with colour left in them),
// rows repeated once and many times, and runs of rows that differ long enough to fill
// several bands.
RunRows variedRuns(int width, int distinct) {
  RunRows made;
  made.width = width;
  std::uint32_t state = 99;
  auto random = [&](std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  auto colour = [&] {
    static constexpr std::uint8_t kAlphas[] = {0, 1, 128, 254, 255, 255};
    return RgbaColour{static_cast<std::uint8_t>(random(256)),
                      static_cast<std::uint8_t>(random(256)),
                      static_cast<std::uint8_t>(random(256)), kAlphas[random(6)]};
  };
  for (int r = 0; r < distinct; ++r) {
    std::vector<ColourRun> row;
    for (int x = 0; x < width;) {
      const int length =
          std::min<int>(width - x, 1 + static_cast<int>(random(r % 3 == 0 ? 4 : 40)));
      const RgbaColour first = colour();
      const RgbaColour second = random(2) ? first : colour();
      row.push_back({first, length == 1 ? first : second, length});
      x += length;
    }
    made.rows.push_back(row);
    made.repeats.push_back(r % 5 == 0 ? 1 + static_cast<int>(random(30)) : 1);
  }
  return made;
}

struct RunsCase {
  int width;
  int distinct;
  const char* name;
};
void PrintTo(const RunsCase& c, std::ostream* out) { *out << c.name; }

class ResamplerRuns : public testing::TestWithParam<RunsCase> {};

TEST_P(ResamplerRuns, RunsMakeTheBytesTheirPixelsMake) {
  const RunsCase& c = GetParam();
  const RunRows rows = variedRuns(c.width, c.distinct);
  const RgbaImage picture = rows.picture();
  const CanvasPlacement at = CanvasPlacement::centredOnSquare(picture.width, picture.height);
  // Down to sizes whose columns read one to hundreds of pixels, and up.
  const std::vector<ResizeSize> sizes = {{256, 256}, {48, 48}, {16, 16},
                                         {7, 7},     {1, 1},   {900, 900}};
  RgbaResampler fromRuns(picture.width, picture.height, at, sizes);
  RunSource runs(rows);
  fromRuns.read(runs);
  RgbaResampler fromPixels(picture.width, picture.height, at, sizes);
  HeldRows pixels(std::make_shared<const RgbaImage>(picture));
  fromPixels.read(pixels);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(fromRuns.made(i).rgba, fromPixels.made(i).rgba) << "side " << sizes[i].width;
  }
}

// Rows of 5 to 2000 pixels: a band then holds from 256 rows down to 32, and its distinct
// rows fall into groups of every size that is spread together.
INSTANTIATE_TEST_SUITE_P(Pictures, ResamplerRuns,
                         testing::Values(RunsCase{5, 700, "narrow_and_tall"},
                                         RunsCase{300, 301, "wide_rows_in_two_bands"},
                                         RunsCase{2000, 83, "wider_than_tall"},
                                         RunsCase{61, 13, "a_few_rows"}),
                         [](const testing::TestParamInfo<RunsCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace tarvello
