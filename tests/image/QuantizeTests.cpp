#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "image/Quantize.h"

namespace tarvello {
namespace {

// A histogram of `pixels` with the key add() gave each pixel, as the icon writer keeps them.
struct Counted {
  ColorHistogram histogram;
  std::vector<std::uint32_t> keys;
};

Counted countPixels(const std::vector<Argb>& pixels) {
  Counted counted;
  for (Argb p : pixels) counted.keys.push_back(counted.histogram.add(p));
  return counted;
}

ColorHistogram histogramOf(const std::vector<Argb>& pixels) {
  return std::move(countPixels(pixels).histogram);
}

// The palette colour each pixel is written with.
std::vector<Argb> written(const Counted& counted, const std::vector<Argb>& palette) {
  const PaletteMap map = mapToPalette(counted.histogram, palette);
  std::vector<Argb> out;
  for (std::uint32_t key : counted.keys) {
    EXPECT_LT(key, map.size());
    if (key >= map.size()) return out;
    out.push_back(palette[map[key]]);
  }
  return out;
}

int distance2(Argb a, Argb b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int delta = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += delta * delta;
  }
  return d;
}

TEST(ColorHistogram, OneKeyPerColourIgnoringAlpha) {
  // Enough colours to make the index grow several times over, each twice, the second time
  // with another alpha.
  std::vector<Argb> pixels;
  for (Argb c = 0; c < 3000; ++c) pixels.push_back(0xFF000000u | (c * 2654435761u & 0xFFFFFF));
  for (Argb c = 0; c < 3000; ++c) pixels.push_back(0x10000000u | (c * 2654435761u & 0xFFFFFF));
  Counted counted = countPixels(pixels);
  for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(counted.keys[i], counted.keys[i + 3000]) << i;
  EXPECT_EQ(std::set<std::uint32_t>(counted.keys.begin(), counted.keys.end()).size(), 3000u);
}

struct ExactCase {
  const char* name;
  std::vector<Argb> pixels;
  std::vector<Argb> required;
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

// Pictures whose colours, with the required ones, fit the palette keep them exactly.
class ChoosePaletteExact : public testing::TestWithParam<ExactCase> {};

TEST_P(ChoosePaletteExact, KeepsEveryColour) {
  const ExactCase& c = GetParam();
  Counted counted = countPixels(c.pixels);
  std::vector<Argb> palette = choosePalette(counted.histogram, 16, c.required);

  std::set<Argb> expected;
  for (Argb p : c.pixels) expected.insert(p & 0xFFFFFF);
  for (Argb r : c.required) expected.insert(r);
  EXPECT_EQ(std::set<Argb>(palette.begin(), palette.end()), expected);
  EXPECT_EQ(palette.size(), expected.size()) << "no colour twice";

  std::vector<Argb> out = written(counted, palette);
  ASSERT_EQ(out.size(), c.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.pixels[i] & 0xFFFFFF) << i;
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
    Counted counted = countPixels(pixels);
    std::vector<Argb> palette = choosePalette(counted.histogram, 16, {});
    ASSERT_EQ(palette.size(), 16u);
    std::vector<Argb> out = written(counted, palette);
    ASSERT_EQ(out.size(), pixels.size());
    // A cube's corner lies reach * sqrt(3) from its centre; one more step of slack on
    // each channel for rounding.
    const int bound = 3 * (reach + 1) * (reach + 1);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_LE(distance2(out[i], pixels[i]), bound) << std::hex << pixels[i];
    }
  }
}

TEST(ChoosePalette, RequiredColourStaysWhenColoursOverflow) {
  // A smooth ramp of 256 greys and a required colour far from all of them.
  std::vector<Argb> pixels;
  for (Argb v = 0; v < 256; ++v) pixels.push_back((v << 16) | (v << 8) | v);
  Counted counted = countPixels(pixels);
  const Argb required = makeArgb(255, 0, 255) & 0xFFFFFF;
  std::vector<Argb> palette = choosePalette(counted.histogram, 16, std::vector<Argb>{required});
  ASSERT_EQ(palette.size(), 16u);
  EXPECT_NE(std::find(palette.begin(), palette.end(), required), palette.end());
  // Fifteen free entries over 256 evenly spread greys: evenly placed they would leave no
  // grey more than 9 levels from an entry; a settled palette stays close to that.
  std::vector<Argb> out = written(counted, palette);
  ASSERT_EQ(out.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_LE(distance2(out[i], pixels[i]), 3 * 12 * 12) << i;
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

// ---- Placing every pixel: the palette lookup the writer uses against nearestIndex ------------

// A small deterministic generator, so a failing case names the same pixels on every run.
class Lcg {
 public:
  Argb next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<Argb>(state_ >> 40) & 0xFFFFFF;
  }

 private:
  std::uint64_t state_ = 0x5EED;
};

struct PictureCase {
  const char* name;
  std::vector<Argb> (*make)();
};

struct PaletteCase {
  const char* name;
  // Given the picture's pixels; most palettes ignore them.
  std::vector<Argb> (*make)(const std::vector<Argb>&);
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

std::vector<Argb> fewColours() {
  Lcg lcg;
  std::vector<Argb> colors;
  for (int i = 0; i < 200; ++i) colors.push_back(0xFF000000u | lcg.next());
  std::vector<Argb> pixels;
  for (int i = 0; i < 2000; ++i) pixels.push_back(colors[static_cast<std::size_t>(i * 37 % 200)]);
  return pixels;
}

std::vector<Argb> noise() {
  Lcg lcg;
  std::vector<Argb> pixels;
  for (int i = 0; i < 60000; ++i) pixels.push_back(lcg.next());
  return pixels;
}

std::vector<Argb> gradient() {
  // Smooth shading: neighbouring pixels share cubes and eighths of cubes.
  std::vector<Argb> pixels;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 256; ++x) {
      pixels.push_back(makeArgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2),
                                static_cast<std::uint8_t>((x + y) / 2)));
    }
  }
  return pixels;
}

std::vector<Argb> repeatsAcrossTheSwitch() {
  // As many colours as are counted one by one, one more, then the first ones again: a
  // colour can have a key from before the switch to cubes and one from after.
  std::vector<Argb> first;
  for (Argb c = 0; c < 4096; ++c) first.push_back((c * 0x9E3779B1u) & 0xFFFFFF);
  std::vector<Argb> pixels = first;
  pixels.push_back(0x123457);
  pixels.insert(pixels.end(), first.begin(), first.end());
  return pixels;
}

std::vector<Argb> chosenFor(const std::vector<Argb>& pixels) {
  return choosePalette(histogramOf(pixels), 16, {});
}

std::vector<Argb> tiesAndTwins(const std::vector<Argb>&) {
  // Twins and entries at equal distances from whole planes of colours: the first of
  // equally near entries must win everywhere.
  return {0x808080, 0x000000, 0x7F7F7F, 0x818181, 0x808080, 0xFFFFFF, 0x404040, 0x404040,
          0xC0C0C0, 0xFF0000, 0x00FF00, 0x0000FF, 0x7F0000, 0x810000, 0x000080, 0x000080};
}

std::vector<Argb> oneEntry(const std::vector<Argb>&) { return {0x336699}; }

std::vector<Argb> fullTable(const std::vector<Argb>&) {
  // 256 entries, the most a palette holds.
  Lcg lcg;
  std::vector<Argb> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(lcg.next());
  return palette;
}

class MapToPalette : public testing::TestWithParam<std::tuple<PictureCase, PaletteCase>> {};

TEST_P(MapToPalette, EveryPixelGetsTheNearestEntry) {
  const auto& [picture, paletteCase] = GetParam();
  const std::vector<Argb> pixels = picture.make();
  const std::vector<Argb> palette = paletteCase.make(pixels);
  ASSERT_FALSE(palette.empty());
  Counted counted = countPixels(pixels);
  const PaletteMap map = mapToPalette(counted.histogram, palette);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_LT(counted.keys[i], map.size()) << i;
    ASSERT_EQ(map[counted.keys[i]], nearestIndex(palette, pixels[i]))
        << "pixel " << i << " colour " << std::hex << (pixels[i] & 0xFFFFFF);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapToPalette,
    testing::Combine(testing::Values(PictureCase{"FewColours", fewColours},
                                     PictureCase{"Noise", noise}, PictureCase{"Gradient", gradient},
                                     PictureCase{"RepeatsAcrossTheSwitch", repeatsAcrossTheSwitch}),
                     testing::Values(PaletteCase{"Chosen", chosenFor},
                                     PaletteCase{"TiesAndTwins", tiesAndTwins},
                                     PaletteCase{"OneEntry", oneEntry},
                                     PaletteCase{"FullTable", fullTable})),
    [](const testing::TestParamInfo<std::tuple<PictureCase, PaletteCase>>& p) {
      return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
    });

// Counting a row at a time gives every pixel the key add() gives it one by one, and so the
// same palette and the same map, however the rows fall across the switch to cubes.
class AddRow : public testing::TestWithParam<PictureCase> {};

TEST_P(AddRow, GivesTheKeysOfAddingOneByOne) {
  const std::vector<Argb> pixels = GetParam().make();
  const Counted oneByOne = countPixels(pixels);
  for (std::size_t rowLength : {std::size_t{1}, std::size_t{7}, std::size_t{256}, pixels.size()}) {
    SCOPED_TRACE(rowLength);
    ColorHistogram histogram;
    std::vector<std::uint32_t> keys(pixels.size());
    for (std::size_t start = 0; start < pixels.size(); start += rowLength) {
      histogram.addRow(pixels.data() + start, std::min(rowLength, pixels.size() - start),
                       keys.data() + start);
    }
    ASSERT_EQ(keys, oneByOne.keys);
    const std::vector<Argb> palette = choosePalette(histogram, 16);
    EXPECT_EQ(palette, choosePalette(oneByOne.histogram, 16));
    EXPECT_EQ(mapToPalette(histogram, palette), mapToPalette(oneByOne.histogram, palette));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddRow,
    testing::Values(PictureCase{"FewColours", fewColours}, PictureCase{"Noise", noise},
                    PictureCase{"Gradient", gradient},
                    PictureCase{"RepeatsAcrossTheSwitch", repeatsAcrossTheSwitch}),
    [](const testing::TestParamInfo<PictureCase>& p) { return std::string(p.param.name); });

// Asking the histogram again once counting is done gives each pixel a key that leads to
// the palette entry its own key leads to, whether the pixel was counted before the switch to
// cubes or after it, so a writer need not keep every pixel's key.
class KeyOf : public testing::TestWithParam<PictureCase> {};

TEST_P(KeyOf, LeadsWhereTheCountedKeyLeads) {
  const std::vector<Argb> pixels = GetParam().make();
  const Counted counted = countPixels(pixels);
  for (const std::vector<Argb>& palette :
       {choosePalette(counted.histogram, 16), fullTable(pixels), oneEntry(pixels)}) {
    const PaletteMap map = mapToPalette(counted.histogram, palette);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // Another alpha byte asks for the same colour.
      const std::uint32_t key = counted.histogram.keyOf(pixels[i] ^ 0x5A000000u);
      ASSERT_LT(key, map.size()) << i;
      ASSERT_EQ(map[key], map[counted.keys[i]]) << "pixel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyOf,
    testing::Values(PictureCase{"FewColours", fewColours}, PictureCase{"Noise", noise},
                    PictureCase{"Gradient", gradient},
                    PictureCase{"RepeatsAcrossTheSwitch", repeatsAcrossTheSwitch}),
    [](const testing::TestParamInfo<PictureCase>& p) { return std::string(p.param.name); });

TEST(NearestIndex, PicksTheClosestAndTheFirstOfATie) {
  std::vector<Argb> palette{0x000000, 0xFFFFFF, 0x808080, 0x808080};
  EXPECT_EQ(nearestIndex(palette, 0x101010), 0u);
  EXPECT_EQ(nearestIndex(palette, 0xF0F0F0), 1u);
  EXPECT_EQ(nearestIndex(palette, 0x7F8081), 2u);
}

}  // namespace
}  // namespace tarvello
