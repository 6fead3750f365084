// A copy of a surface shares the other's pixel bytes until one of them is written: it
// costs no pixel memory until then, and a write on either side, by any way of writing,
// leaves the other's pixels as they were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Bands.h"
#include "graphics/Gdi.h"
#include "support/GraphicsTestUtil.h"

namespace tarvello {
namespace {

// Big enough that a drawing over it runs in bands on two cores.
constexpr int kWidth = 1024;
constexpr int kHeight = 1024;
static_assert(std::int64_t{kWidth} * kHeight >= kPixelsForBands);

// Device storage whose every row has bytes of its own, each row different.
std::unique_ptr<Surface> ownRowsPicture() {
  auto surface = CreateCompatibleBitmap(kWidth, kHeight);
  std::vector<Argb> row(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      row[static_cast<std::size_t>(x)] =
          makeArgb(static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(y), 40);
    }
    writeRow(*surface, y, row.data());
  }
  return surface;
}

TEST(CopyOnWrite, ACopyCostsNoPixelMemoryUntilWritten) {
  auto original = ownRowsPicture();
  const std::size_t size = original->byteSize();
  EXPECT_EQ(original->ownPixelBytes(), size);

  const std::unique_ptr<Surface> copy = original->clone();
  EXPECT_EQ(copy->ownPixelBytes(), 0u);
  EXPECT_EQ(original->ownPixelBytes(), 0u);
  // Reading either side, a row or the whole block, is no write.
  const Surface& reading = *copy;
  EXPECT_EQ(reading.scanLine(7)[0], static_cast<const Surface&>(*original).scanLine(7)[0]);
  EXPECT_EQ(reading.bits(), static_cast<const Surface&>(*original).bits());
  EXPECT_EQ(copy->ownPixelBytes(), 0u);

  copy->scanLine(3)[0] ^= 0xFF;
  EXPECT_EQ(copy->ownPixelBytes(), size);
  EXPECT_EQ(original->ownPixelBytes(), size);
}

TEST(CopyOnWrite, ACopyOfSharedRowsIsWholeWhenItsBlockIsRead) {
  // The copy gives rows it shares bytes of their own when its whole block is read; the
  // original's own bytes for those rows must not change.
  auto original = CreateCompatibleBitmap(4, 3);
  original->scanLine(1)[0] = 5;
  const std::unique_ptr<Surface> copy = original->clone();
  copy->shareRow(1, 0);
  const Surface& reading = *copy;
  EXPECT_EQ(reading.bits()[reading.stride() * 1], 0);
  EXPECT_EQ(static_cast<const Surface&>(*original).scanLine(1)[0], 5);
}

struct WriteCase {
  const char* name;
  std::function<void(Surface&)> write;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

// Each changes bytes the picture had.
std::vector<WriteCase> writeCases() {
  return {
      {"ScanLine", [](Surface& s) { s.scanLine(10)[2] ^= 0xFF; }},
      {"Bits",
       [](Surface& s) {
         std::uint8_t* bytes = s.bits();
         bytes[0] ^= 0xFF;
         bytes[s.byteSize() - 1] ^= 0xFF;
       }},
      {"StorageRows", [](Surface& s) { s.storageRows(5, 2)[s.stride()] ^= 0xFF; }},
      {"BandDrawing",
       [](Surface& s) {
         auto source = CreateCompatibleBitmap(kWidth, kHeight);
         PatBlt(*source, 0, 0, kWidth, kHeight, WHITENESS);
         // Rows of their own in the source keep the drawing off the shared-row way, so
         // every target row is drawn in the bands.
         source->bits();
         BitBlt(s, 0, 0, kWidth, kHeight, *source, 0, 0, SRCCOPY);
       }},
  };
}

class CopyWrites : public testing::TestWithParam<std::tuple<WriteCase, bool>> {};

TEST_P(CopyWrites, WritingOneSideLeavesTheOthersPixels) {
  const auto& [writing, writeTheCopy] = GetParam();
  auto original = ownRowsPicture();
  const std::vector<std::uint8_t> before = test::bytesOf(*original);
  const std::unique_ptr<Surface> copy = original->clone();

  Surface& written = writeTheCopy ? *copy : *original;
  const Surface& kept = writeTheCopy ? *original : *copy;
  writing.write(written);

  ASSERT_NE(written.ownPixelBytes(), 0u);
  EXPECT_EQ(test::bytesOf(kept), before);
  EXPECT_NE(test::bytesOf(written), before);
  // The side written holds its own bytes; the other may keep the first ones alone.
  EXPECT_EQ(written.ownPixelBytes(), written.byteSize());
  EXPECT_EQ(kept.ownPixelBytes(), kept.byteSize());
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyWrites,
                         testing::Combine(testing::ValuesIn(writeCases()), testing::Bool()),
                         [](const testing::TestParamInfo<CopyWrites::ParamType>& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "OnTheCopy" : "OnTheOriginal");
                         });

TEST(CopyOnWrite, RowsNeverWrittenStayZeroOnBothSides) {
  // Storage is made zero and only rows written are copied when one side takes its own:
  // a row the copy never wrote must read zero after the original wrote it, and the other
  // way round.
  auto original = CreateCompatibleBitmap(3, 4);
  const std::unique_ptr<Surface> copy = original->clone();
  original->scanLine(0)[0] = 9;
  copy->scanLine(1)[0] = 8;
  EXPECT_EQ(copy->scanLine(0)[0], 0);
  EXPECT_EQ(original->scanLine(1)[0], 0);
  EXPECT_EQ(copy->bits()[copy->stride() * 3], 0);  // row 0 of bottom-up storage
}

}  // namespace
}  // namespace tarvello
