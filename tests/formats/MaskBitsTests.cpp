// The AND mask read one way: bit order and short rows of the stored rows, and the masked
// pixels of a mask picture of one bit or of full colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/MaskBits.h"
#include "graphics/Gdi.h"

namespace tarvello {
namespace {

struct StoredCase {
  const char* name;
  std::vector<std::uint8_t> held;
  std::uint64_t x;
  bool set;
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class StoredMaskRow : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredMaskRow, ReadsTheBitOfItsPixel) {
  EXPECT_EQ(MaskRow(GetParam().held).set(GetParam().x), GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, StoredMaskRow,
    testing::Values(StoredCase{"LeftmostPixelIsTheHighBit", {0x80}, 0, true},
                    StoredCase{"HighBitIsNotTheEighthPixel", {0x80}, 7, false},
                    StoredCase{"EighthPixelIsTheLowBit", {0x01}, 7, true},
                    StoredCase{"NinthPixelStartsTheNextByte", {0x00, 0x80}, 8, true},
                    StoredCase{"TenthPixel", {0xFF, 0x40}, 9, true},
                    StoredCase{"PastTheBytesHeldIsClear", {0xFF}, 8, false},
                    StoredCase{"NoBytesHeldIsClear", {}, 0, false}),
    [](const testing::TestParamInfo<StoredCase>& c) { return std::string(c.param.name); });

// A 1-bit mask of `width` pixels, one row, with its stored bytes as given (padding included).
std::unique_ptr<Surface> oneBitMask(int width, std::vector<std::uint8_t> bytes) {
  std::unique_ptr<Surface> mask = CreateBitmap(width, 1);
  std::copy(bytes.begin(), bytes.end(), mask->scanLine(0));
  return mask;
}

// What readMaskRow gives for `slots` pixels, in a buffer it must overwrite entirely.
std::vector<std::uint8_t> maskedOf(const Surface* mask, int y, std::size_t slots) {
  std::vector<std::uint8_t> masked(slots, 7);
  readMaskRow(mask, y, masked);
  return masked;
}

TEST(MaskPicture, OneBitMaskIsReadByItsBitsAndStopsAtItsWidth) {
  // Pixels 0, 9 and the padding bits after pixel 9 are set; the first byte's other bits
  // are clear and the whole byte of pixels 16 to 23 is padding.
  const auto mask = oneBitMask(10, {0x80, 0x7F, 0xFF});
  EXPECT_EQ(maskedOf(mask.get(), 0, 12),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  // Fewer slots than pixels: only those are read.
  EXPECT_EQ(maskedOf(mask.get(), 0, 3), (std::vector<std::uint8_t>{1, 0, 0}));
}

TEST(MaskPicture, FullColourMaskMasksWhereItIsNotBlack) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biBitCount = 32;
  std::unique_ptr<Surface> mask = CreateDIBSection(info);
  const std::vector<Argb> colors = {0xFF000000, 0xFFFFFFFF, 0xFF010000, 0x00000001};
  writeRow(*mask, 0, colors.data());
  EXPECT_EQ(maskedOf(mask.get(), 0, 4), (std::vector<std::uint8_t>{0, 1, 1, 1}));
}

TEST(MaskPicture, NoMaskOrARowItLacksIsClear) {
  const auto mask = oneBitMask(8, {0xFF});
  const std::vector<std::uint8_t> clear(8, 0);
  EXPECT_EQ(maskedOf(nullptr, 0, 8), clear);
  EXPECT_EQ(maskedOf(mask.get(), 1, 8), clear);
  EXPECT_EQ(maskedOf(mask.get(), -1, 8), clear);
}

}  // namespace
}  // namespace tarvello
