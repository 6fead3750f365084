// Icons: made of a colour image and a mask, copied out whole, drawn through the mask or
// blended by their opacity, and the program's own application icon.
#include <gtest/gtest.h>

#include "support/GraphicsTestUtil.h"
#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {
namespace {

using test::header;

// A green that none of the icons use, so any pixel still equal to it was left untouched by the
// drawing.
constexpr Argb kBackground = makeArgb(10, 200, 30);
constexpr Argb kRed = makeArgb(255, 0, 0);
constexpr Argb kBlack = makeArgb(0, 0, 0);
constexpr Argb kWhite = makeArgb(255, 255, 255);

// Builds a 32-bit bottom-up picture and fills it with the given colours, top row first.
std::unique_ptr<Surface> colorImage(int width, int height, const std::vector<Argb>& colors) {
  auto surface = CreateDIBSection(header(width, height, 32));
  test::fill(*surface, colors);
  return surface;
}

// Only the first byte of each mask row is set, so these masks stay within 8 pixels wide. The
// highest bit is the leftmost pixel: 0xC0 sets both pixels of a 2-wide row.
std::unique_ptr<Surface> maskImage(int width, int height, std::uint8_t firstRowBits,
                                   std::uint8_t secondRowBits = 0) {
  auto mask = CreateBitmap(width, height);
  mask->scanLine(0)[0] = firstRowBits;
  // One-row masks have no row 1 to write.
  if (height > 1) mask->scanLine(1)[0] = secondRowBits;
  return mask;
}

std::unique_ptr<Surface> background(int width, int height) {
  auto target = colorImage(
      width, height, std::vector<Argb>(static_cast<std::size_t>(width * height), kBackground));
  return target;
}

// The four mask and colour cases: clear mask with black or a colour replaces the
// background; a set mask with black leaves it and with white inverts it.
TEST(DrawIconEx, DrawsThroughTheMask) {
  auto icon =
      CreateIcon(colorImage(2, 2, {kBlack, kRed, kBlack, kWhite}), maskImage(2, 2, 0x00, 0xC0));
  ASSERT_NE(icon, nullptr);
  auto target = background(2, 2);
  DrawIconEx(*target, 0, 0, *icon, 0, 0, DI_NORMAL);
  // Row 0 has a clear mask, so black and red replace the background. Row 1 has a set mask: black
  // leaves the background, and white inverts it, giving 255 - 10, 255 - 200 and 255 - 30, which is
  // (245, 55, 225).
  EXPECT_EQ(test::pixelsOf(*target),
            (std::vector<Argb>{kBlack, kRed, kBackground, makeArgb(245, 55, 225)}));
}

TEST(DrawIconEx, BlendsByOpacityAndIgnoresTheMask) {
  const Argb color = makeArgb(200, 100, 0);
  // The per-pixel opacities 0, 255 and 51 give none, all and one fifth of the colour. Mask 0xE0
  // sets all three mask bits, yet the middle pixel still shows the full colour.
  auto icon =
      CreateIcon(colorImage(3, 1, {color, color, color}), maskImage(3, 1, 0xE0), {0, 255, 51});
  ASSERT_NE(icon, nullptr);
  auto target = background(3, 1);
  DrawIconEx(*target, 0, 0, *icon, 0, 0, DI_NORMAL);
  // One fifth of the colour: 10 + (200 - 10) / 5, 200 - 100 / 5, 30 - 30 / 5.
  EXPECT_EQ(test::pixelsOf(*target),
            (std::vector<Argb>{kBackground, color, makeArgb(48, 180, 24)}));
}

TEST(DrawIconEx, IsClippedToTheTarget) {
  auto icon = CreateIcon(colorImage(2, 2, {kRed, kWhite, kWhite, kRed}), maskImage(2, 2, 0, 0));
  auto target = background(2, 2);
  // At (1, -1) only the icon's lower-left pixel, which is white, falls inside the target, and it
  // lands on the top-right pixel.
  DrawIconEx(*target, 1, -1, *icon, 0, 0, DI_NORMAL);
  EXPECT_EQ(test::pixelsOf(*target),
            (std::vector<Argb>{kBackground, kWhite, kBackground, kBackground}));
  // Both of these places put the whole icon outside the 2 x 2 target, so nothing changes.
  DrawIconEx(*target, 2, 0, *icon, 0, 0, DI_NORMAL);
  DrawIconEx(*target, 0, -2, *icon, 0, 0, DI_NORMAL);
  EXPECT_EQ(test::pixelsOf(*target),
            (std::vector<Argb>{kBackground, kWhite, kBackground, kBackground}));
}

TEST(Icons, CreateIconChecksSizesAndCopiesAreDeep) {
  // The icon is refused when the mask size differs from the colour size, when there is no mask, or
  // when the opacity list has a length other than one per pixel.
  EXPECT_EQ(CreateIcon(colorImage(2, 2, std::vector<Argb>(4, kRed)), maskImage(3, 2, 0)), nullptr);
  EXPECT_EQ(CreateIcon(colorImage(2, 2, std::vector<Argb>(4, kRed)), nullptr), nullptr);
  EXPECT_EQ(CreateIcon(colorImage(2, 2, std::vector<Argb>(4, kRed)), maskImage(2, 2, 0), {1, 2, 3}),
            nullptr);

  auto icon =
      CreateIcon(colorImage(2, 2, std::vector<Argb>(4, kRed)), maskImage(2, 2, 0x80), {1, 2, 3, 4});
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->alpha, (std::vector<std::uint8_t>{1, 2, 3, 4}));

  // Changing the clone's colour and mask must leave the icon's own as they were.
  auto copy = icon->clone();
  PatBlt(*copy->color, 0, 0, 2, 2, WHITENESS);
  copy->mask->scanLine(0)[0] = 0;
  EXPECT_EQ(getPixel(*icon->color, 1, 1), kRed);
  EXPECT_EQ(icon->mask->scanLine(0)[0], 0x80);
}

TEST(LoadIconA, TheApplicationIconIsAWindowWithATransparentMargin) {
  const IconPicture& icon = LoadIconA(IDI_APPLICATION);
  // Every call hands back the same object.
  EXPECT_EQ(&icon, &LoadIconA(IDI_APPLICATION));
  ASSERT_EQ(icon.width(), 32);
  ASSERT_EQ(icon.height(), 32);
  auto target = background(32, 32);
  DrawIconEx(*target, 0, 0, icon, 0, 0, DI_NORMAL);
  // The corners show the background, so the margin is transparent.
  EXPECT_EQ(getPixel(*target, 0, 0), kBackground);
  EXPECT_EQ(getPixel(*target, 31, 31), kBackground);
  EXPECT_NE(getPixel(*target, 16, 16), kBackground);
  EXPECT_NE(getPixel(*target, 16, 5), getPixel(*target, 16, 16));
}

}  // namespace
}  // namespace tarvello
