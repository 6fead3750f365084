// A preview's face as the core composes it, before the window wraps it.
#include <gtest/gtest.h>

#include "conversion/PreviewFace.h"
#include "io/Stream.h"
#include "graphics/Display.h"
#include "support/Pictures.h"

namespace tarvello {
namespace {

constexpr std::uint32_t kGrey = 0xF0F0F0;

TEST(PreviewFace, ABitmapShowsItsTopLeftCornerOverTheBackground) {
  ScopedDisplay display{Display{}};
  MemoryStream file(test::bitmapFile24(3, 2, [](int x, int y) {
    return makeArgb(static_cast<std::uint8_t>(80 * x), 0, y ? 255 : 0);
  }));
  TBitmap bitmap;
  bitmap.LoadFromStream(file);
  Picture picture;
  picture.assign(bitmap);
  const PreviewFace face = composePreview(picture, kGrey, 4);
  ASSERT_EQ(face.side, 4);
  ASSERT_EQ(face.pixels.size(), 16u);
  EXPECT_EQ(face.pixels[0], 0xFF000000u);
  EXPECT_EQ(face.pixels[2], 0xFFA00000u);
  EXPECT_EQ(face.pixels[4 + 1], 0xFF5000FFu);  // second row: the bitmap's bottom-up order undone
  EXPECT_EQ(face.pixels[3], 0xFF000000u | kGrey);
  EXPECT_EQ(face.pixels[15], 0xFF000000u | kGrey);
}

TEST(PreviewFace, AnIconShowsTheBackgroundThroughItsMask) {
  ScopedDisplay display{Display{}};
  TIcon icon;
  icon.LoadFromBytes(test::iconFile32(
      2, 2, [](int, int) { return makeArgb(0, 0, 0); }, [](int x, int) { return x == 1; }));
  Picture picture;
  picture.assign(icon);
  const PreviewFace face = composePreview(picture, kGrey, 40);
  ASSERT_EQ(face.side, 40);
  // The icon comes out at the standard size, its right half masked.
  EXPECT_EQ(face.pixels[0], 0xFF000000u);
  EXPECT_EQ(face.pixels[31], 0xFF000000u | kGrey);
  EXPECT_EQ(face.pixels[39], 0xFF000000u | kGrey);
}

TEST(PreviewFace, AnEmptyPictureHasNoFace) {
  Picture picture;
  EXPECT_EQ(composePreview(picture, kGrey, 128).side, 0);
}

}  // namespace
}  // namespace tarvello
