// Large drawings shared out between the cores: every row drawn once, and copies, white
// fills and icons drawn in bands give what the rules give pixel for pixel, across the
// bands' edges and with clipping on both sides.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/Bands.h"
#include "graphics/Gdi.h"
#include "support/GraphicsTestUtil.h"

namespace tarvello {
namespace {

using test::header;

// Large enough to be drawn in bands, with an odd number of rows to split.
constexpr int kWidth = 1100;
constexpr int kHeight = 521;
static_assert(std::int64_t{kWidth} * kHeight >= kPixelsForBands);

Argb patternAt(int x, int y) {
  return makeArgb(static_cast<std::uint8_t>(x * 3 + y), static_cast<std::uint8_t>(y * 7),
                  static_cast<std::uint8_t>(x ^ y));
}

std::unique_ptr<Surface> patterned(int bits) {
  auto surface = CreateDIBSection(header(kWidth, kHeight, bits));
  std::vector<Argb> row(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) row[static_cast<std::size_t>(x)] = patternAt(x, y);
    writeRow(*surface, y, row.data());
  }
  return surface;
}

TEST(ForEachBand, DrawsEveryRowOnceInOneBandWhenSmall) {
  struct Case {
    int rows;
    std::int64_t pixels;
  };
  for (const Case c :
       {Case{1, kPixelsForBands}, Case{7, kPixelsForBands}, Case{521, kPixelsForBands},
        Case{521, kPixelsForBands - 1}, Case{0, kPixelsForBands}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.pixels << " pixels");
    std::vector<std::atomic<int>> drawn(static_cast<std::size_t>(c.rows));
    std::atomic<int> bands{0};
    forEachBand(c.rows, c.pixels, [&](int first, int last) {
      ++bands;
      ASSERT_LE(0, first);
      ASSERT_LE(first, last);
      ASSERT_LE(last, c.rows);
      for (int y = first; y < last; ++y) ++drawn[static_cast<std::size_t>(y)];
    });
    for (int y = 0; y < c.rows; ++y) EXPECT_EQ(drawn[static_cast<std::size_t>(y)].load(), 1) << y;
    if (c.rows == 0) {
      EXPECT_EQ(bands.load(), 0);
    } else if (c.pixels < kPixelsForBands) {
      EXPECT_EQ(bands.load(), 1);
    } else {
      const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      EXPECT_EQ(bands.load(), std::min(cores, c.rows));
    }
  }
}

TEST(Bands, LargeCopyConvertsEveryPixelWithClipping) {
  // 24 bits into 32, the source's first column and row and the target's last ones clipped.
  const auto source = patterned(24);
  auto target = CreateDIBSection(header(kWidth, kHeight, 32));
  BitBlt(*target, 2, 1, kWidth + 10, kHeight + 10, *source, -3, 0, SRCCOPY);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The copy starts where the source's own first column lands: target column 5.
      const Argb expected = x >= 5 && y >= 1 ? patternAt(x - 5, y - 1) : makeArgb(0, 0, 0);
      ASSERT_EQ(getPixel(*target, x, y), expected) << x << "," << y;
    }
  }
}

TEST(Bands, LargeWhiteFillCoversItsRectangleOnly) {
  auto target = CreateDIBSection(header(kWidth, kHeight, 32));
  PatBlt(*target, -4, 3, kWidth, kHeight, WHITENESS);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x < kWidth - 4 && y >= 3;
      ASSERT_EQ(getPixel(*target, x, y), inside ? makeArgb(255, 255, 255) : makeArgb(0, 0, 0))
          << x << "," << y;
    }
  }
}

TEST(Bands, LargeIconIsDrawnThroughItsMaskRowByRow) {
  // Mask bits set in some rows only, so rows copied straight and rows drawn through the
  // mask meet inside each band; set over a colour inverts the background by it.
  auto mask = CreateBitmap(kWidth, kHeight);
  for (int y = 0; y < kHeight; y += 3) {
    for (int x = y % 8; x < kWidth; x += 17)
      mask->scanLine(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  const auto icon = CreateIcon(patterned(32), std::move(mask));
  auto target = CreateDIBSection(header(kWidth, kHeight, 32));
  PatBlt(*target, 0, 0, kWidth, kHeight, WHITENESS);
  DrawIconEx(*target, 0, 0, *icon, 0, 0, DI_NORMAL);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool set = y % 3 == 0 && x >= y % 8 && (x - y % 8) % 17 == 0;
      const Argb expected =
          set ? (makeArgb(255, 255, 255) ^ patternAt(x, y)) | 0xFF000000u : patternAt(x, y);
      ASSERT_EQ(getPixel(*target, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tarvello
