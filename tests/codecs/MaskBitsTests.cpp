// The AND mask read and packed one way: bit order and short rows of the stored rows, the
// masked pixels of a mask picture of one bit or of full colour, and the alpha that makes a
// mask say nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/ico/MaskBits.h"
#include "formats/MaskPicture.h"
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

// Whether readMaskRow reports any masked pixel: only pixels inside both the mask's width
// and the slots asked for count, never the padding bits after the width.
struct AnyCase {
  const char* name;
  int width;
  std::vector<std::uint8_t> bytes;
  std::size_t slots;
  bool any;
};

void PrintTo(const AnyCase& c, std::ostream* out) { *out << c.name; }

class MaskRowAny : public testing::TestWithParam<AnyCase> {};

TEST_P(MaskRowAny, ReportsWhetherAPixelIsMasked) {
  const AnyCase& c = GetParam();
  const auto mask = oneBitMask(c.width, c.bytes);
  std::vector<std::uint8_t> masked(c.slots, 7);
  const bool any = readMaskRow(mask.get(), 0, masked);
  EXPECT_EQ(any, c.any);
  // The report agrees with the pixels it wrote.
  EXPECT_EQ(any, std::find(masked.begin(), masked.end(), 1) != masked.end());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MaskRowAny,
    testing::Values(AnyCase{"AllClear", 16, {0x00, 0x00}, 16, false},
                    AnyCase{"OneInAWholeByte", 16, {0x00, 0x01}, 16, true},
                    AnyCase{"OnlyPaddingAfterTheWidth", 10, {0x00, 0x3F}, 10, false},
                    AnyCase{"LastPixelOfAPartByte", 10, {0x00, 0x40}, 10, true},
                    AnyCase{"OnlyPastTheSlotsAskedFor", 16, {0x0F, 0xFF}, 4, false},
                    AnyCase{"LastSlotAskedFor", 16, {0x10, 0x00}, 4, true}),
    [](const testing::TestParamInfo<AnyCase>& c) { return std::string(c.param.name); });

TEST(MaskPicture, FullColourMaskReportsWhetherAPixelIsMasked) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biBitCount = 32;
  std::unique_ptr<Surface> mask = CreateDIBSection(info);
  std::vector<std::uint8_t> masked(3);
  const std::vector<Argb> black = {0xFF000000, 0xFF000000, 0xFF000000};
  writeRow(*mask, 0, black.data());
  EXPECT_FALSE(readMaskRow(mask.get(), 0, masked));
  const std::vector<Argb> oneLit = {0xFF000000, 0xFF000000, 0xFF000100};
  writeRow(*mask, 0, oneLit.data());
  EXPECT_TRUE(readMaskRow(mask.get(), 0, masked));
}

TEST(MaskBitPacking, EachPixelSetReadsBackAloneAcrossBytes) {
  for (std::uint64_t x = 0; x < 24; ++x) {
    SCOPED_TRACE(x);
    std::vector<std::uint8_t> row(3, 0);
    setMaskBit(row.data(), x);
    const MaskRow read(row);
    for (std::uint64_t other = 0; other < 24; ++other) EXPECT_EQ(read.set(other), other == x);
  }
}

TEST(MaskBitPacking, KeepsTheBitsAlreadySet) {
  std::vector<std::uint8_t> row{0x81};
  setMaskBit(row.data(), 3);
  EXPECT_EQ(row, std::vector<std::uint8_t>{0x91});
}

// Which 32-bit rows carry alpha: the fourth byte of a pixel, and no other, decides.
struct AlphaCase {
  const char* name;
  std::vector<std::uint8_t> rows;
  bool carries;
};

void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }

class CarriesAlpha : public testing::TestWithParam<AlphaCase> {};

TEST_P(CarriesAlpha, OnlyAFourthByteCounts) {
  EXPECT_EQ(carriesAlpha(GetParam().rows), GetParam().carries);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CarriesAlpha,
    testing::Values(AlphaCase{"NoPixels", {}, false},
                    AlphaCase{"ZeroAlphaUnderColours", {255, 255, 255, 0, 9, 8, 7, 0}, false},
                    AlphaCase{"FirstPixel", {0, 0, 0, 1}, true},
                    AlphaCase{"LastPixel", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}, true},
                    AlphaCase{"CutShortBeforeItsFourthByte", {0, 0, 0, 0, 5, 5, 5}, false}),
    [](const testing::TestParamInfo<AlphaCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarvello
