// The working image list on its own: sizing, the lazily made list object, the size
// checks, and taking the picture out.
#include <gtest/gtest.h>

#include "conversion/ImageList.h"
#include "io/Stream.h"
#include "graphics/Display.h"
#include "base/Errors.h"
#include "support/Pictures.h"

namespace tarvello {
namespace {

// Pixel colours come from x * 10 and y * 10 narrowed to a byte, so pixel (3, 2) is red 30, green
// 20, blue 0; past column 25 the value wraps.
TBitmap bitmapOf(int width, int height) {
  MemoryStream file(test::bitmapFile24(width, height, [](int x, int y) {
    return makeArgb(static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 0);
  }));
  TBitmap bitmap;
  bitmap.LoadFromStream(file);
  return bitmap;
}

// An empty list answers index 0 without throwing: GetBitmap returns false, and both GetBitmap and
// GetIcon leave their targets empty.
TEST(ImageListTest, StartsAtTwentyFourWithNoListObject) {
  TImageList list;
  EXPECT_EQ(list.Width(), 24);
  EXPECT_EQ(list.Height(), 24);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.HandleAllocated());
  TBitmap target;
  EXPECT_FALSE(list.GetBitmap(0, &target));
  EXPECT_TRUE(target.Empty());
  TIcon icon;
  list.GetIcon(0, &icon);
  EXPECT_TRUE(icon.Empty());
}

// Only Add creates the list object, and once made it outlives a resize that empties the list, as
// the height change from 4 to 6 shows.
TEST(ImageListTest, ResizingClearsAndOnlyAddingMakesTheListObject) {
  TImageList list;
  list.SetWidth(5);
  list.SetHeight(4);
  EXPECT_FALSE(list.HandleAllocated());
  EXPECT_EQ(list.Add(bitmapOf(5, 4), nullptr), 0);
  EXPECT_TRUE(list.HandleAllocated());
  EXPECT_EQ(list.Count(), 1);

  list.SetWidth(5);  // the same value: nothing happens
  EXPECT_EQ(list.Count(), 1);
  list.SetHeight(6);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.HandleAllocated());
}

// Slots are 8 x 8 here, so a bitmap one row short fails the size check with the kInvalidImageSize
// message; an icon 32 wide fails the same way once the slot width is 33.
TEST(ImageListTest, RefusesAPictureSmallerThanItsSlots) {
  TImageList list;
  list.SetWidth(8);
  list.SetHeight(8);
  try {
    list.Add(bitmapOf(8, 7), nullptr);
    FAIL() << "a smaller bitmap was added";
  } catch (const EInvalidOperation& failure) {
    EXPECT_EQ(failure.message(), kInvalidImageSize);
  }
  TIcon icon;  // reports the standard size, 32 x 32
  list.SetWidth(33);
  EXPECT_THROW(list.AddIcon(icon), EInvalidOperation);
}

TEST(ImageListTest, BitmapSlotIsOpaqueAtTheDisplayDepth) {
  // At each display depth, a bitmap added without a mask lands as a colour surface at that depth,
  // a 1-bit mask that is black in its low 24 bits everywhere, and no alpha plane. Index 1 lies
  // past the one slot, so GetBitmap returns false for it.
  for (int depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    ScopedDisplay display(Display{depth, 1, 32, 32});
    TImageList list;
    list.SetWidth(7);
    list.SetHeight(3);
    list.Add(bitmapOf(7, 3), nullptr);
    const ImageSlot* slot = list.slot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->color->bitsPerPixel(), depth);
    EXPECT_EQ(slot->mask->bitsPerPixel(), 1);
    EXPECT_TRUE(slot->alpha.empty());
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 7; ++x) EXPECT_EQ(getPixel(*slot->mask, x, y) & 0xFFFFFF, 0u);
    }

    TBitmap out;
    ASSERT_TRUE(list.GetBitmap(0, &out));
    EXPECT_TRUE(out.isDeviceLayout());
    EXPECT_EQ(out.Width(), 7);
    EXPECT_EQ(out.Height(), 3);
    EXPECT_EQ(getPixel(*out.surface(), 6, 2), getPixel(*slot->color, 6, 2));
    EXPECT_FALSE(list.GetBitmap(1, &out));
  }
}

TEST(ImageListTest, OneBitPictureKeepsItsTwoColours) {
  // A 1-bit bitmap whose table is blue and yellow, left column bit 0, the rest bit 1.
  std::vector<std::uint8_t> file = {
      'B', 'M', 70, 0, 0, 0, 0,   0, 0, 0, 62, 0,   0,   0, 40,   0, 0, 0, 4,    0, 0, 0, 2, 0,
      0,   0,   1,  0, 1, 0, 0,   0, 0, 0, 8,  0,   0,   0, 0,    0, 0, 0, 0,    0, 0, 0, 2, 0,
      0,   0,   0,  0, 0, 0, 255, 0, 0, 0, 0,  255, 255, 0, 0x70, 0, 0, 0, 0x70, 0, 0, 0};
  MemoryStream stream(file);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  // The slots match the bitmap's own 4 x 2 so the add passes the size check.
  TImageList list;
  list.SetWidth(4);
  list.SetHeight(2);
  list.Add(bitmap, nullptr);
  EXPECT_EQ(getPixel(*list.slot(0)->color, 0, 0), makeArgb(0, 0, 255));
  EXPECT_EQ(getPixel(*list.slot(0)->color, 3, 1), makeArgb(255, 255, 0));
}

TEST(ImageListTest, IconOutIsTheSlotsPictureAndMask) {
  TImageList list;
  list.SetWidth(32);
  list.SetHeight(32);
  // Fourth bytes all zero: the AND mask alone says what is transparent.
  TIcon source;
  // With alpha 0 on every pixel the colour bytes cannot mark transparency, and the mask predicate
  // sets columns 8 to 15 of the 16-wide icon.
  source.LoadFromBytes(test::iconFile32(
      16, 16, [](int, int) { return makeArgb(10, 20, 30, 0); }, [](int x, int) { return x >= 8; }));
  list.AddIcon(source);
  TIcon out;
  list.GetIcon(0, &out);
  const IconPicture* picture = out.Handle();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 32);
  // Stretched to the slot: source column 7 lands on slot columns 14 and 15.
  EXPECT_EQ(getPixel(*picture->mask, 15, 0) & 0xFFFFFF, 0u);
  // Source column 8, the first masked one, doubles to slot column 16, where the mask turns white.
  EXPECT_EQ(getPixel(*picture->mask, 16, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(getPixel(*picture->color, 15, 0), makeArgb(10, 20, 30));
  // Black under the transparent pixels.
  EXPECT_EQ(getPixel(*picture->color, 16, 0), makeArgb(0, 0, 0));
}

}  // namespace
}  // namespace tarvello
