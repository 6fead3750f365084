// Run-length pictures decoded into device storage: each escape, runs past the row's end,
// positions that leave the picture, and data that ends in the middle of a code.
#include <gtest/gtest.h>

#include "support/GraphicsTestUtil.h"
#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {
namespace {

using test::header;
using test::refusalCode;

// Index i of the table has a colour no other index has; index 0 is not black, so pixels
// the data never sets can be told from black.
std::vector<RGBQUAD> table16() {
  std::vector<RGBQUAD> table;
  for (int i = 0; i < 16; ++i) {
    table.push_back(test::quad(static_cast<std::uint8_t>(10 + i * 15), 50, 200));
  }
  return table;
}

// The indexes of the decoded picture, top row first; -1 for a colour of no index.
std::vector<int> indexesOf(const Surface& surface) {
  std::vector<RGBQUAD> table = table16();
  std::vector<int> indexes;
  for (Argb c : test::pixelsOf(surface)) {
    int found = -1;
    for (int i = 0; i < 16; ++i) {
      const RGBQUAD& q = table[static_cast<std::size_t>(i)];
      if (c == makeArgb(q.rgbRed, q.rgbGreen, q.rgbBlue)) found = i;
    }
    indexes.push_back(found);
  }
  return indexes;
}

BITMAPINFO rleHeader(std::uint32_t compression, int width, int height) {
  BITMAPINFO info = header(width, height, compression == BI_RLE8 ? 8 : 4, table16());
  info.bmiHeader.biCompression = compression;
  return info;
}

struct RleCase {
  const char* name;
  std::uint32_t compression;
  int width, height;
  std::vector<std::uint8_t> data;
  std::vector<int> expected;  // top row first
};

void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

std::vector<RleCase> rleCases() {
  return {
      // Bottom row: a run of three 1s; then end of line; top row: a run of 2, end of bitmap.
      {"EncodedRunsAndEndOfLine",
       BI_RLE8,
       4,
       2,
       {3, 1, 0, 0, 2, 2, 0, 1},
       {2, 2, 0, 0, 1, 1, 1, 0}},
      // An odd absolute run is padded to 16 bits; the code after the pad byte still counts.
      {"AbsoluteRunPadded", BI_RLE8, 5, 1, {0, 3, 4, 5, 6, 0xEE, 2, 7, 0, 1}, {4, 5, 6, 7, 7}},
      {"Rle4AlternatingRun", BI_RLE4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
      // Five nibbles take three bytes, padded to four.
      {"Rle4AbsoluteRunPadded",
       BI_RLE4,
       6,
       1,
       {0, 5, 0x34, 0x56, 0x70, 0xEE, 1, 0x99},
       {3, 4, 5, 6, 7, 9}},
      // One right and one up from (0, 0): the top row's second pixel.
      {"DeltaMovesRightAndUp", BI_RLE8, 3, 2, {1, 3, 0, 2, 0, 1, 1, 5, 0, 1}, {0, 5, 0, 3, 0, 0}},
      {"DeltaPastTheLastRowStops", BI_RLE8, 3, 2, {1, 3, 0, 2, 0, 2, 1, 5}, {0, 0, 0, 3, 0, 0}},
      // A delta that lands exactly on the row's end is where a full row leaves the cursor:
      // red red, a delta to x = 4, then green and blue rows (indexes 1, 2, 3).
      {"DeltaToTheRowEndGoesOn",
       BI_RLE8,
       4,
       3,
       {2, 1, 0, 2, 2, 0, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1},
       {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 0, 0}},
      // A delta past the right edge stops at it: the run after it is dropped rather than
      // wrapped onto the next row, and the end of line still starts the top row.
      {"DeltaPastTheRowEndIsClipped",
       BI_RLE8,
       3,
       2,
       {0, 2, 5, 0, 1, 4, 0, 0, 1, 5, 0, 1},
       {5, 0, 0, 0, 0, 0}},
      // A run longer than the row stops at its end and never wraps into the next row.
      {"RunPastTheRowEndIsCut", BI_RLE8, 3, 2, {9, 4, 0, 0, 1, 6}, {6, 0, 0, 4, 4, 4}},
      {"AbsoluteRunPastTheRowEndIsCut", BI_RLE8, 2, 2, {0, 4, 1, 2, 3, 4, 1, 6}, {0, 0, 1, 2}},
      {"EndOfLinePastTheLastRowStops", BI_RLE8, 2, 1, {1, 3, 0, 0, 2, 4}, {3, 0}},
      {"EndOfBitmapStops", BI_RLE8, 2, 1, {0, 1, 2, 4}, {0, 0}},
      // Data that ends inside a code: the pixels before it stay, nothing more is read.
      {"CutInsideDelta", BI_RLE8, 3, 1, {2, 7, 0, 2, 1}, {7, 7, 0}},
      {"CutAfterEscapeByte", BI_RLE8, 3, 1, {1, 7, 0}, {7, 0, 0}},
      {"CutInsideAbsoluteRun", BI_RLE8, 5, 1, {0, 5, 8, 9}, {8, 9, 0, 0, 0}},
      // The data ends where an odd run's pad byte would be: the run is whole, and the
      // missing pad byte is not read.
      {"OddAbsoluteRunWithoutItsPadByte", BI_RLE8, 3, 1, {0, 3, 1, 2, 3}, {1, 2, 3}},
      {"Rle4RunOfThreeBytesWithoutItsPadByte",
       BI_RLE4,
       5,
       1,
       {0, 5, 0x12, 0x34, 0x50},
       {1, 2, 3, 4, 5}},
      {"CutInsideRle4AbsoluteRun", BI_RLE4, 5, 1, {0, 5, 0xAB}, {10, 11, 0, 0, 0}},
      {"NoData", BI_RLE8, 2, 1, {}, {0, 0}},
  };
}

class RleTest : public testing::TestWithParam<RleCase> {
 protected:
  ScopedDisplay display_{Display{}};
};

TEST_P(RleTest, DecodesIntoTheTablesColors) {
  const RleCase& c = GetParam();
  // An exact-size copy, so that a read past the data's end is caught under the sanitizers.
  std::vector<std::uint8_t> data = c.data;
  auto surface = CreateDIBitmap(rleHeader(c.compression, c.width, c.height),
                                data.empty() ? nullptr : data.data(), data.size());
  EXPECT_EQ(surface->kind(), SurfaceKind::Device);
  EXPECT_EQ(indexesOf(*surface), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Escapes, RleTest, testing::ValuesIn(rleCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CreateDIBitmap, IndexesPastTheTableAreBlack) {
  ScopedDisplay display{Display{}};
  const std::uint8_t data[] = {1, 200, 1, 2, 0, 1};
  auto surface = CreateDIBitmap(rleHeader(BI_RLE8, 2, 1), data, sizeof data);
  EXPECT_EQ(getPixel(*surface, 0, 0), makeArgb(0, 0, 0));
  EXPECT_EQ(indexesOf(*surface)[1], 2);
}

TEST(CreateDIBitmap, RefusesWhatItCannotDecode) {
  const std::uint8_t data[] = {0, 1};
  BITMAPINFO topDown = rleHeader(BI_RLE8, 2, -2);
  EXPECT_EQ(refusalCode([&] { return CreateDIBitmap(topDown, data, sizeof data); }), 0);
  BITMAPINFO wrongBits = rleHeader(BI_RLE4, 2, 2);
  wrongBits.bmiHeader.biBitCount = 8;
  EXPECT_EQ(refusalCode([&] { return CreateDIBitmap(wrongBits, data, sizeof data); }), 0);
  BITMAPINFO jpeg = header(2, 2, 24);
  jpeg.bmiHeader.biCompression = 4;
  EXPECT_EQ(refusalCode([&] { return CreateDIBitmap(jpeg, data, sizeof data); }), 0);
  BITMAPINFO huge = rleHeader(BI_RLE8, 30000, 30000);
  EXPECT_EQ(refusalCode([&] { return CreateDIBitmap(huge, data, sizeof data); }), ENOMEM);
}

// Uncompressed data in the header's row order, at a display depth below 24 bits; rows the
// data does not reach read as zero bytes.
TEST(CreateDIBitmap, DecodesUncompressedRowsIntoTheDisplayLayout) {
  Display display;
  display.bitsPerPixel = 4;
  ScopedDisplay scoped(display);
  BITMAPINFO info = test::fieldsHeader(2, -3, 16, 0xF800, 0x07E0, 0x001F);
  // Top row red, lime; second row near-blue, white; the third row is missing.
  const std::uint8_t data[] = {0x00, 0xF8, 0xE0, 0x07, 0x1E, 0x00, 0xFF, 0xFF};
  auto surface = CreateDIBitmap(info, data, sizeof data);
  EXPECT_EQ(surface->bitsPerPixel(), 4);
  const Argb k = makeArgb(0, 0, 0);
  EXPECT_EQ(test::pixelsOf(*surface),
            (std::vector<Argb>{makeArgb(255, 0, 0), makeArgb(0, 255, 0), makeArgb(0, 0, 255),
                               makeArgb(255, 255, 255), k, k}));
}

}  // namespace
}  // namespace tarvello
