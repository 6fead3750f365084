#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "graphics/Quantize.h"

namespace tarvello {
namespace {

ColorHistogram histogramOf(const std::vector<Argb>& pixels) {
  ColorHistogram histogram;
  for (Argb p : pixels) histogram.add(p);
  return histogram;
}

int distance2(Argb a, Argb b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int delta = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += delta * delta;
  }
  return d;
}

TEST(ColorHistogram, CountsDistinctColoursIgnoringAlpha) {
  ColorHistogram h;
  // Enough colours to make the table grow several times over.
  for (Argb c = 0; c < 5000; ++c) h.add(0xFF000000u | (c * 2654435761u & 0xFFFFFF));
  h.add(makeArgb(1, 2, 3, 0));
  h.add(makeArgb(1, 2, 3, 255));
  ASSERT_EQ(h.colors().size(), 5001u);
  std::ptrdiff_t at = h.find(makeArgb(1, 2, 3, 17));
  ASSERT_GE(at, 0);
  EXPECT_EQ(h.colors()[static_cast<std::size_t>(at)].color, 0x010203u);
  EXPECT_EQ(h.colors()[static_cast<std::size_t>(at)].count, 2u);
  for (Argb c = 0; c < 5000; ++c) {
    ASSERT_GE(h.find(c * 2654435761u & 0xFFFFFF), 0) << c;
  }
  EXPECT_EQ(h.find(0x010204), -1);
}

struct ExactCase {
  const char* name;
  std::vector<Argb> pixels;
  std::vector<Argb> required;
};

// Pictures whose colours, with the required ones, fit the palette keep them exactly.
class ChoosePaletteExact : public testing::TestWithParam<ExactCase> {};

TEST_P(ChoosePaletteExact, KeepsEveryColour) {
  const ExactCase& c = GetParam();
  ColorHistogram histogram = histogramOf(c.pixels);
  std::vector<Argb> palette = choosePalette(histogram, 16, c.required);

  std::set<Argb> expected;
  for (Argb p : c.pixels) expected.insert(p & 0xFFFFFF);
  for (Argb r : c.required) expected.insert(r);
  EXPECT_EQ(std::set<Argb>(palette.begin(), palette.end()), expected);
  EXPECT_EQ(palette.size(), expected.size()) << "no colour twice";

  std::vector<std::uint8_t> map = mapToPalette(histogram, palette);
  for (std::size_t i = 0; i < histogram.colors().size(); ++i) {
    EXPECT_EQ(palette[map[i]], histogram.colors()[i].color);
  }
}

std::vector<Argb> spread(int count, Argb seed) {
  std::vector<Argb> colors;
  for (int i = 0; i < count; ++i) {
    colors.push_back(0xFF000000u | ((seed + static_cast<Argb>(i) * 0x0B3D57u) & 0xFFFFFF));
  }
  return colors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChoosePaletteExact,
    testing::Values(ExactCase{"OneColour", {makeArgb(9, 8, 7)}, {}},
                    ExactCase{"SixteenColours", spread(16, 0x123456), {}},
                    ExactCase{"FifteenAndRequiredBlack", spread(15, 0x0F0F0F), {0}},
                    ExactCase{"RequiredAlreadyThere", spread(15, 0x010101), {0x010101}},
                    ExactCase{"SixteenNearlyEqualColours",
                              {0x808080, 0x808081, 0x808180, 0x818080, 0x808082, 0x808280, 0x828080,
                               0x818181, 0x7F8080, 0x807F80, 0x80807F, 0x7F7F7F, 0x7E8080, 0x807E80,
                               0x80807E, 0x7E7E7E},
                              {}},
                    ExactCase{"NothingButRequired", {}, {0}}),
    [](const testing::TestParamInfo<ExactCase>& p) { return std::string(p.param.name); });

TEST(ChoosePalette, ManyColoursInFewClustersMapCloseToTheirOwn) {
  // 16 well-apart cubes of colours, each centred on its cube: a palette that finds the
  // cubes maps every colour within its cube. Cubes of 3 colours a side keep to the
  // distinct colours; of 17 a side (78608 colours) the search runs on colour-cube means.
  for (int reach : {1, 8}) {
    SCOPED_TRACE(reach);
    std::vector<Argb> pixels;
    for (int r : {48, 176}) {
      for (int g : {48, 176}) {
        for (int b : {32, 96, 160, 224}) {
          for (int dr = -reach; dr <= reach; ++dr) {
            for (int dg = -reach; dg <= reach; ++dg) {
              for (int db = -reach; db <= reach; ++db) {
                pixels.push_back(makeArgb(static_cast<std::uint8_t>(r + dr),
                                          static_cast<std::uint8_t>(g + dg),
                                          static_cast<std::uint8_t>(b + db)));
              }
            }
          }
        }
      }
    }
    ColorHistogram histogram = histogramOf(pixels);
    const std::size_t side = static_cast<std::size_t>(2 * reach + 1);
    ASSERT_EQ(histogram.colors().size(), 16 * side * side * side);
    std::vector<Argb> palette = choosePalette(histogram, 16, {});
    ASSERT_EQ(palette.size(), 16u);
    std::vector<std::uint8_t> map = mapToPalette(histogram, palette);
    // A cube's corner lies reach * sqrt(3) from its centre; one more step of slack on
    // each channel for rounding.
    const int bound = 3 * (reach + 1) * (reach + 1);
    for (std::size_t i = 0; i < histogram.colors().size(); ++i) {
      ASSERT_LE(distance2(palette[map[i]], histogram.colors()[i].color), bound)
          << std::hex << histogram.colors()[i].color;
    }
  }
}

TEST(ChoosePalette, RequiredColourStaysWhenColoursOverflow) {
  // A smooth ramp of 256 greys and a required colour far from all of them.
  std::vector<Argb> pixels;
  for (Argb v = 0; v < 256; ++v) pixels.push_back((v << 16) | (v << 8) | v);
  ColorHistogram histogram = histogramOf(pixels);
  const Argb required = makeArgb(255, 0, 255) & 0xFFFFFF;
  std::vector<Argb> palette = choosePalette(histogram, 16, std::vector<Argb>{required});
  ASSERT_EQ(palette.size(), 16u);
  EXPECT_NE(std::find(palette.begin(), palette.end(), required), palette.end());
  // Fifteen free entries over 256 evenly spread greys: evenly placed they would leave no
  // grey more than 9 levels from an entry; a settled palette stays close to that.
  std::vector<std::uint8_t> map = mapToPalette(histogram, palette);
  for (std::size_t i = 0; i < histogram.colors().size(); ++i) {
    EXPECT_LE(distance2(palette[map[i]], histogram.colors()[i].color), 3 * 12 * 12);
  }
}

TEST(ChoosePalette, FrequentColoursWeighMoreThanRareOnes) {
  // One colour on almost every pixel, and 40 rare ones: the frequent colour must be kept
  // exactly, whatever the rare ones get.
  const Argb common = 0x3C8A51;
  std::vector<Argb> pixels(10000, common);
  for (int i = 0; i < 40; ++i) pixels.push_back(static_cast<Argb>(i * 0x060402 + 0x101010));
  std::vector<Argb> palette = choosePalette(histogramOf(pixels), 16, {});
  EXPECT_NE(std::find(palette.begin(), palette.end(), common), palette.end());
}

TEST(NearestIndex, PicksTheClosestAndTheFirstOfATie) {
  std::vector<Argb> palette{0x000000, 0xFFFFFF, 0x808080, 0x808080};
  EXPECT_EQ(nearestIndex(palette, 0x101010), 0u);
  EXPECT_EQ(nearestIndex(palette, 0xF0F0F0), 1u);
  EXPECT_EQ(nearestIndex(palette, 0x7F8081), 2u);
}

}  // namespace
}  // namespace tarvello
