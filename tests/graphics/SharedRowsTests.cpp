// Rows that share a pattern: new storage, fills, copies and icon drawings keep rows alike
// as one shared pattern, and give byte for byte what the same drawing gives when every row
// has bytes of its own. The count of rows with bytes of their own is what a drawing costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Display.h"
#include "graphics/Gdi.h"
#include "support/GraphicsTestUtil.h"

namespace tarvello {
namespace {

using test::header;
using test::quad;

// Rows of the surface that have bytes of their own.
int ownRows(const Surface& surface) {
  int count = 0;
  for (int y = 0; y < surface.height(); ++y) count += surface.sharedRow(y) < 0 ? 1 : 0;
  return count;
}

// Gives every row bytes of its own, so a drawing from or onto it takes the plain way.
void makeOwn(Surface& surface, bool own) {
  if (own) surface.bits();
}

// A 24-bit picture of `height` rows of which only row `written` (from the top) is drawn.
std::unique_ptr<Surface> oneRowDrawn(int width, int height, int written, bool own) {
  auto surface = CreateDIBSection(header(width, height, 24));
  makeOwn(*surface, own);
  std::vector<Argb> row;
  for (int x = 0; x < width; ++x) row.push_back(makeArgb(static_cast<std::uint8_t>(x * 9), 7, 200));
  writeRow(*surface, written, row.data());
  return surface;
}

struct SharingCase {
  const char* name;
  // Makes the inputs (each with bytes of its own for every row when `own`), draws, and
  // returns the target.
  std::function<std::unique_ptr<Surface>(bool own)> draw;
  int ownRowsAtMost;  // when the inputs share their rows
};

void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

std::vector<SharingCase> sharingCases() {
  return {
      // A short file's picture copied into device storage: one row read, the rest one
      // known colour.
      {"CopyOfOneRowIntoDeviceStorage",
       [](bool own) {
         auto source = oneRowDrawn(9, 40, 37, own);
         auto target = CreateCompatibleBitmap(9, 40);
         makeOwn(*target, own);
         BitBlt(*target, 0, 0, 9, 40, *source, 0, 0, SRCCOPY);
         return target;
       },
       1},
      // White first, then part of each row copied over from a shifted, clipped source.
      {"PartialCopyOverWhite",
       [](bool own) {
         auto source = oneRowDrawn(6, 30, 4, own);
         auto target = CreateDIBSection(header(8, -30, 32));
         makeOwn(*target, own);
         PatBlt(*target, 0, 0, 8, 30, WHITENESS);
         BitBlt(*target, 3, 2, 10, 40, *source, 1, 0, SRCCOPY);
         return target;
       },
       1},
      // A white span of 4-bit indexes, half a byte at each end.
      {"WhiteSpanOfIndexes",
       [](bool own) {
         std::vector<RGBQUAD> table{quad(0, 0, 0), quad(255, 255, 255), quad(9, 9, 9)};
         auto target = CreateDIBSection(header(7, 20, 4, table));
         makeOwn(*target, own);
         target->scanLine(5)[0] = 0x22;
         PatBlt(*target, 1, 3, 5, 15, WHITENESS);
         return target;
       },
       1},
      // A copy within one surface shares nothing, reading rows it writes as the plain way.
      {"CopyWithinOneSurface",
       [](bool own) {
         auto target = oneRowDrawn(5, 12, 6, own);
         BitBlt(*target, 0, 1, 5, 11, *target, 0, 0, SRCCOPY);
         return target;
       },
       12},
      // An icon of a picture with one drawn row and a mask with one set bit in another,
      // over a white canvas: the image list's picture of a short file.
      {"IconThroughItsMaskOverWhite",
       [](bool own) {
         auto color = oneRowDrawn(10, 50, 20, own);
         auto deviceColor = CreateCompatibleBitmap(10, 50);
         BitBlt(*deviceColor, 0, 0, 10, 50, *color, 0, 0, SRCCOPY);
         auto mask = CreateBitmap(10, 50);
         makeOwn(*deviceColor, own);
         makeOwn(*mask, own);
         mask->scanLine(30)[0] = 0x40;
         auto icon = CreateIcon(std::move(deviceColor), std::move(mask));
         auto canvas = CreateCompatibleBitmap(12, 60);
         makeOwn(*canvas, own);
         PatBlt(*canvas, 0, 0, 12, 60, WHITENESS);
         DrawIconEx(*canvas, 1, 3, *icon, 0, 0, DI_NORMAL);
         return canvas;
       },
       2},
      // Opacity is kept a pixel at a time; rows whose opacity is the row above's, over
      // shared colour and mask rows, are blended once for them all.
      {"IconBlendedByOpacity",
       [](bool own) {
         auto color = CreateCompatibleBitmap(4, 8);
         auto mask = CreateBitmap(4, 8);
         makeOwn(*color, own);
         makeOwn(*mask, own);
         std::vector<std::uint8_t> alpha(32, 128);
         auto icon = CreateIcon(std::move(color), std::move(mask), alpha);
         auto canvas = CreateCompatibleBitmap(4, 8);
         makeOwn(*canvas, own);
         PatBlt(*canvas, 0, 0, 4, 8, WHITENESS);
         DrawIconEx(*canvas, 0, 0, *icon, 0, 0, DI_NORMAL);
         return canvas;
       },
       0},
      // Opacity that changes in one row and comes back after it: the rows after it are
      // alike again, but not the same run as those before, and are blended anew.
      {"IconBlendedByOpacityThatChanges",
       [](bool own) {
         auto color = oneRowDrawn(4, 9, 6, own);
         auto deviceColor = CreateCompatibleBitmap(4, 9);
         BitBlt(*deviceColor, 0, 0, 4, 9, *color, 0, 0, SRCCOPY);
         makeOwn(*deviceColor, own);
         auto mask = CreateBitmap(4, 9);
         makeOwn(*mask, own);
         std::vector<std::uint8_t> alpha(36, 200);
         std::fill_n(alpha.begin() + 12, 4, std::uint8_t{40});
         alpha[30] = 90;
         auto icon = CreateIcon(std::move(deviceColor), std::move(mask), alpha);
         auto canvas = CreateCompatibleBitmap(5, 10);
         makeOwn(*canvas, own);
         PatBlt(*canvas, 0, 0, 5, 10, WHITENESS);
         DrawIconEx(*canvas, 1, 1, *icon, 0, 0, DI_NORMAL);
         return canvas;
       },
       1},
      // Run-length data that ends after one row and its end of line: the rows it never
      // enters (all but those two) share entry 0.
      {"RunLengthEndingEarly",
       [](bool own) {
         BITMAPINFO info = header(6, 25, 8, {quad(10, 20, 30), quad(200, 100, 0)});
         info.bmiHeader.biCompression = BI_RLE8;
         const std::uint8_t data[] = {3, 1, 0, 0, 0, 1};
         auto target = CreateDIBitmap(info, data, sizeof data);
         makeOwn(*target, own);
         return target;
       },
       2},
  };
}

class SharedRows : public testing::TestWithParam<SharingCase> {};

TEST_P(SharedRows, DrawOnlyTheRowsThatDifferAndMatchThePlainWay) {
  ScopedDisplay display(Display{});
  std::unique_ptr<Surface> shared = GetParam().draw(false);
  std::unique_ptr<Surface> plain = GetParam().draw(true);
  EXPECT_LE(ownRows(*shared), GetParam().ownRowsAtMost);

  // The file's bytes come from the blocks; they are the bytes of the whole storage.
  std::vector<std::uint8_t> blocks;
  shared->forEachStorageBlock([&](const std::uint8_t* block, std::size_t size) {
    blocks.insert(blocks.end(), block, block + size);
  });
  EXPECT_EQ(test::pixelsOf(*shared), test::pixelsOf(*plain));
  EXPECT_EQ(blocks, test::bytesOf(*plain));
  EXPECT_EQ(test::bytesOf(*shared), test::bytesOf(*plain));
}

INSTANTIATE_TEST_SUITE_P(Drawings, SharedRows, testing::ValuesIn(sharingCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(SharedRows, NewStorageSharesZeroAndWritingARowGivesItItsOwn) {
  auto surface = CreateDIBSection(header(3, 4, 24));
  EXPECT_EQ(ownRows(*surface), 0);
  const Surface& reading = *surface;
  EXPECT_EQ(reading.sharedRow(2), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(reading.scanLine(2), reading.scanLine(2) + 12),
            std::vector<std::uint8_t>(12, 0));
  // A const read leaves the row shared; a write through the row gives it bytes of its own.
  EXPECT_EQ(ownRows(*surface), 0);
  surface->scanLine(2)[0] = 5;
  EXPECT_EQ(surface->sharedRow(2), -1);
  EXPECT_EQ(ownRows(*surface), 1);

  // Storage rows counted in storage order: the bottom-up picture's first row is its last.
  std::uint8_t* first = surface->storageRows(0, 1);
  first[1] = 6;
  EXPECT_EQ(surface->sharedRow(3), -1);
  EXPECT_EQ(reading.scanLine(3)[1], 6);
}

TEST(SharedRows, ACopyKeepsTheSharingAndTheBytes) {
  auto surface = CreateCompatibleBitmap(5, 6);
  PatBlt(*surface, 0, 0, 5, 6, WHITENESS);
  surface->scanLine(4)[0] = 1;
  const std::unique_ptr<Surface> copy = surface->clone();
  EXPECT_EQ(ownRows(*copy), 1);
  EXPECT_EQ(copy->sharedRow(0), surface->sharedRow(0));
  EXPECT_EQ(test::bytesOf(*copy), test::bytesOf(*surface));
  // The copy is its own: writing it leaves the original as it was.
  copy->scanLine(0)[0] = 9;
  EXPECT_EQ(static_cast<const Surface&>(*surface).scanLine(0)[0], 0xFF);
}

TEST(SharedRows, ARowSharedAgainTakesThePatternsBytes) {
  auto surface = CreateCompatibleBitmap(2, 3);
  surface->scanLine(1)[0] = 7;
  const int white = surface->addPattern(std::vector<std::uint8_t>(8, 0xFF));
  surface->shareRow(1, white);
  EXPECT_EQ(getPixel(*surface, 0, 1), makeArgb(255, 255, 255));
  // Shared back to zero, a row once written gives back zero, not what it held.
  surface->shareRow(1, 0);
  EXPECT_EQ(surface->scanLine(1)[0], 0);
  EXPECT_EQ(surface->bits()[8], 0);
}

}  // namespace
}  // namespace tarvello

namespace tarvello {
namespace {

TEST(SharedRows, DrawingAgainAndAgainKeepsOnlyThePatternsInUse) {
  // Each fill and copy over shared rows makes a pattern; those no row shares any more go,
  // and the rows keep their bytes through the renumbering.
  auto canvas = CreateCompatibleBitmap(3, 4);
  for (int round = 0; round < 100; ++round) {
    auto source = CreateCompatibleBitmap(3, 4);
    const std::vector<Argb> row(3, makeArgb(static_cast<std::uint8_t>(round), 1, 2));
    writeRow(*source, 0, row.data());
    PatBlt(*canvas, 0, 0, 3, 4, WHITENESS);
    BitBlt(*canvas, 0, 1, 3, 2, *source, 0, 0, SRCCOPY);
    ASSERT_EQ(getPixel(*canvas, 1, 0), makeArgb(255, 255, 255));
    ASSERT_EQ(getPixel(*canvas, 1, 1), makeArgb(static_cast<std::uint8_t>(round), 1, 2));
    ASSERT_EQ(getPixel(*canvas, 1, 2), makeArgb(0, 0, 0));
  }
  // Two hundred patterns were made; a few are kept.
  int highest = 0;
  for (int y = 0; y < 4; ++y) highest = std::max(highest, canvas->sharedRow(y));
  EXPECT_GT(highest, 0);
  EXPECT_LE(highest, 20);
}

}  // namespace
}  // namespace tarvello
