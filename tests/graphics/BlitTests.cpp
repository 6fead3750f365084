// Copying and stretching between pictures: clipping on both sides, index copies between
// identical tables, a palette realised in a monochrome copy, and the nearest-pixel rule;
// and the calls no part of the program may make, which stop it instead of drawing nothing.
#include <gtest/gtest.h>

#include <functional>

#include "support/GraphicsTestUtil.h"
#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {
namespace {

using test::header;
using test::quad;

constexpr Argb kBlack = makeArgb(0, 0, 0);
constexpr Argb kBlue = makeArgb(0, 0, 255);
constexpr Argb kYellow = makeArgb(255, 255, 0);

// Colour k of a 4 x 4 test picture: distinct and exact in 24 bits.
Argb shade(int k) {
  return makeArgb(static_cast<std::uint8_t>(k * 16), 100, static_cast<std::uint8_t>(255 - k));
}

std::unique_ptr<Surface> numbered(int width, int height) {
  auto surface = CreateDIBSection(header(width, height, 24));
  std::vector<Argb> colors;
  for (int k = 0; k < width * height; ++k) colors.push_back(shade(k));
  test::fill(*surface, colors);
  return surface;
}

TEST(BitBlt, ClipsOnBothSurfaces) {
  auto source = numbered(4, 4);
  auto target = CreateDIBSection(header(3, 3, 32));
  // Source from (-1, 1): its first column and the target's row past the end fall away.
  BitBlt(*target, 1, 0, 5, 5, *source, -1, 1, SRCCOPY);
  std::vector<Argb> expected{kBlack,   kBlack, shade(4), kBlack,   kBlack,
                             shade(8), kBlack, kBlack,   shade(12)};
  EXPECT_EQ(test::pixelsOf(*target), expected);

  auto untouched = CreateDIBSection(header(3, 3, 32));
  BitBlt(*untouched, 0, 0, 3, 3, *source, 4, 0, SRCCOPY);
  BitBlt(*untouched, -3, 0, 3, 3, *source, 0, 0, SRCCOPY);
  EXPECT_EQ(test::pixelsOf(*untouched), std::vector<Argb>(9, kBlack));
}

TEST(BitBlt, IdenticalTablesCopyIndexesAtAnyPixelOffset) {
  // Two table entries share one colour, so a colour round trip would lose index 3.
  std::vector<RGBQUAD> table{quad(0, 0, 0), quad(9, 9, 9), quad(50, 60, 70),
                             quad(9, 9, 9), quad(1, 2, 3), quad(4, 5, 6)};
  auto source = CreateDIBSection(header(5, 1, 4, table));
  source->bits()[0] = 0x12;
  source->bits()[1] = 0x34;
  source->bits()[2] = 0x50;
  auto target = CreateDIBSection(header(6, 1, 4, table));
  BitBlt(*target, 2, 0, 3, 1, *source, 1, 0, SRCCOPY);
  EXPECT_EQ(target->bits()[0], 0x00);
  EXPECT_EQ(target->bits()[1], 0x23);
  EXPECT_EQ(target->bits()[2], 0x40);
}

// A two-colour picture copied into monochrome storage becomes black and white.
TEST(BitBlt, MonochromeCopyIsBlackAndWhite) {
  std::vector<RGBQUAD> blueYellow{quad(0, 0, 255), quad(255, 255, 0)};
  auto source = CreateDIBSection(header(3, 1, 1, blueYellow));
  source->bits()[0] = 0xA0;  // yellow, blue, yellow

  ScopedDisplay display(Display{});
  auto color = CreateCompatibleBitmap(3, 1);
  auto plain = CreateBitmap(3, 1);
  BitBlt(*plain, 0, 0, 3, 1, *source, 0, 0, SRCCOPY);
  // Blue is nearer black, yellow nearer white.
  EXPECT_EQ(plain->bits()[0] & 0xE0, 0xA0);
  EXPECT_EQ(plain->colorTable(), displayColorTable(1));
  BitBlt(*color, 0, 0, 3, 1, *plain, 0, 0, SRCCOPY);
  EXPECT_EQ(test::pixelsOf(*color),
            (std::vector<Argb>{makeArgb(255, 255, 255), kBlack, makeArgb(255, 255, 255)}));
}

// Target pixel (i, j) of a stretch takes source pixel (i * sw / tw, j * sh / th).
struct StretchCase {
  const char* name;
  int sourceWidth, sourceHeight, targetWidth, targetHeight;
  std::vector<int> expected;  // source pixel numbers, target's top row first
};

void PrintTo(const StretchCase& c, std::ostream* out) { *out << c.name; }

class StretchTest : public testing::TestWithParam<StretchCase> {};

TEST_P(StretchTest, TakesTheNearestPixelFromTheTopLeft) {
  const StretchCase& c = GetParam();
  auto source = numbered(4, 4);
  auto target = CreateDIBSection(header(c.targetWidth, c.targetHeight, 32));
  StretchBlt(*target, 0, 0, c.targetWidth, c.targetHeight, *source, 0, 0, c.sourceWidth,
             c.sourceHeight, SRCCOPY);
  std::vector<Argb> expected;
  for (int k : c.expected) expected.push_back(shade(k));
  EXPECT_EQ(test::pixelsOf(*target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StretchTest,
    testing::Values(
        StretchCase{"Double", 2, 2, 4, 4, {0, 0, 1, 1, 0, 0, 1, 1, 4, 4, 5, 5, 4, 4, 5, 5}},
        StretchCase{"Half", 4, 4, 2, 2, {0, 2, 8, 10}},
        StretchCase{"ThreeToTwo", 3, 3, 2, 2, {0, 1, 4, 5}},
        StretchCase{"Same", 2, 2, 2, 2, {0, 1, 4, 5}},
        StretchCase{"WideAndShort", 4, 1, 2, 3, {0, 2, 0, 2, 0, 2}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StretchBlt, ClipsAndKeepsIndexesBetweenMonochromePictures) {
  auto mask = CreateBitmap(2, 1);
  mask->bits()[0] = 0x40;  // clear, set
  auto big = CreateBitmap(4, 2);
  StretchBlt(*big, 0, 0, 4, 2, *mask, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(big->scanLine(0)[0], 0x30);
  EXPECT_EQ(big->scanLine(1)[0], 0x30);

  // Half of the target lies left of the picture; the visible half samples the right half.
  auto source = numbered(4, 1);
  auto target = CreateDIBSection(header(2, 1, 24));
  StretchBlt(*target, -2, 0, 8, 1, *source, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(test::pixelsOf(*target), (std::vector<Argb>{shade(1), shade(1)}));
}

// ---- Programming errors ----------------------------------------------------------------

// A call that asks for what the graphics layer does not do, made on a 3 x 2 picture.
struct MisuseCase {
  const char* name;
  std::function<void(Surface&)> call;
  const char* says;
};

void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.name; }

std::vector<MisuseCase> misuseCases() {
  std::vector<Argb> row(3);
  return {
      {"PatBltOtherOperation", [](Surface& s) { PatBlt(s, 0, 0, 3, 2, SRCCOPY); },
       "PatBlt fills white only"},
      {"PatBltNegativeWidth", [](Surface& s) { PatBlt(s, 3, 0, -3, 2, WHITENESS); },
       "PatBlt of a negative size"},
      {"BitBltOtherOperation", [](Surface& s) { BitBlt(s, 0, 0, 3, 2, s, 0, 0, WHITENESS); },
       "BitBlt copies only"},
      {"BitBltNegativeHeight", [](Surface& s) { BitBlt(s, 0, 2, 3, -2, s, 0, 0, SRCCOPY); },
       "BitBlt of a negative size"},
      {"StretchBltOtherOperation",
       [](Surface& s) { StretchBlt(s, 0, 0, 3, 2, s, 0, 0, 1, 1, WHITENESS); },
       "StretchBlt copies only"},
      {"StretchBltNegativeSourceWidth",
       [](Surface& s) { StretchBlt(s, 0, 0, 3, 2, s, 2, 0, -2, 1, SRCCOPY); },
       "StretchBlt of a negative size"},
      {"ReadRowBelowTheBottom", [row](Surface& s) mutable { readRow(s, 2, row.data()); },
       "readRow of a row outside the picture"},
      {"ReadRowAboveTheTop", [row](Surface& s) mutable { readRow(s, -1, row.data()); },
       "readRow of a row outside the picture"},
      {"DrawIconExWithNoFlags",
       [](Surface& s) { DrawIconEx(s, 0, 0, LoadIconA(IDI_APPLICATION), 0, 0, 0); },
       "DrawIconEx draws the mask and the image together only"},
      {"DrawIconExMaskAlone",
       [](Surface& s) { DrawIconEx(s, 0, 0, LoadIconA(IDI_APPLICATION), 0, 0, 1); },
       "DrawIconEx draws the mask and the image together only"},
      {"DrawIconExImageAlone",
       [](Surface& s) { DrawIconEx(s, 0, 0, LoadIconA(IDI_APPLICATION), 0, 0, 2); },
       "DrawIconEx draws the mask and the image together only"},
      {"DrawIconExScaled",
       [](Surface& s) { DrawIconEx(s, 0, 0, LoadIconA(IDI_APPLICATION), 3, 2, DI_NORMAL); },
       "DrawIconEx draws an icon at its own size only"},
      {"DrawIconExWithOneSideGiven",
       [](Surface& s) { DrawIconEx(s, 0, 0, LoadIconA(IDI_APPLICATION), 0, 2, DI_NORMAL); },
       "DrawIconEx draws an icon at its own size only"},
      {"WriteRowBelowTheBottom", [row](Surface& s) { writeRow(s, 2, row.data()); },
       "writeRow of a row outside the picture"},
  };
}

class MisuseTest : public testing::TestWithParam<MisuseCase> {};

TEST_P(MisuseTest, StopsTheProgramNamingTheBrokenPromise) {
  auto surface = CreateDIBSection(header(3, 2, 24));
  EXPECT_DEATH(GetParam().call(*surface), std::string("programming error: ") + GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(Calls, MisuseTest, testing::ValuesIn(misuseCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// An empty rectangle is a size like any other: it draws nothing and stops nothing.
TEST(StretchBlt, DrawsNothingForAnEmptyRectangle) {
  auto target = CreateDIBSection(header(2, 1, 24));
  const auto source = numbered(2, 1);
  StretchBlt(*target, 0, 0, 0, 1, *source, 0, 0, 2, 1, SRCCOPY);
  StretchBlt(*target, 0, 0, 2, 1, *source, 0, 0, 2, 0, SRCCOPY);
  EXPECT_EQ(test::pixelsOf(*target), (std::vector<Argb>{kBlack, kBlack}));
}

}  // namespace
}  // namespace tarvello
