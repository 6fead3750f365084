// Pictures decoded from compressed data keep rows alike once, and may keep no more pixels in
// rows that differ than their data's size allows: run-length bitmaps as the window reads
// them, and PNG images of icons read at their own size. The cases sit on each side of both
// edges of the limit, the floor and the share of each byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "formats/Bitmap.h"
#include "formats/Icon.h"
#include "formats/IconFile.h"
#include "io/Stream.h"
#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"
#include "support/PngBuilder.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string outcome(const std::function<void()>& read) {
  try {
    read();
    return "reads";
  } catch (const Exception& failure) {
    return failure.message();
  }
}

// Run-length data of `rows` rows of `width` pixels, no two alike: each row is runs of 255
// pixels (the last one shorter) whose first two colours spell the row's number, then an end
// of line; after the end of the picture, `padding` zero bytes, which the data's size counts.
Bytes distinctRleRows(int width, int rows, std::size_t padding) {
  Bytes data;
  for (int y = 0; y < rows; ++y) {
    int left = width;
    for (int run = 0; left > 0; ++run) {
      const int count = std::min(left, 255);
      const int colour = run == 0 ? (y & 0xFF) : run == 1 ? (y >> 8) & 0xFF : run * 37;
      data.push_back(static_cast<std::uint8_t>(count));
      data.push_back(static_cast<std::uint8_t>(colour));
      left -= count;
    }
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  data.insert(data.end(), padding, 0);
  return data;
}

Bytes rleBitmap(int width, int rows, bool fourBits, const Bytes& data) {
  std::vector<RGBQUAD> table;
  for (int i = 0; i < (fourBits ? 16 : 256); ++i) {
    table.push_back(test::rgbEntry(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 7)));
  }
  return test::BmpBuilder()
      .width(width)
      .height(rows)
      .bits(fourBits ? 4 : 8)
      .compression(fourBits ? BI_RLE4 : BI_RLE8)
      .clrUsed(static_cast<std::uint32_t>(table.size()))
      .colors(table)
      .pixels(data)
      .build();
}

struct RleEdge {
  std::string name;
  bool fourBits;
  int width;
  int rows;
  // Bytes of data to reach, padding after the end of the picture; 0 for none.
  std::size_t dataBytes;
  bool refused;
};

void PrintTo(const RleEdge& edge, std::ostream* out) { *out << edge.name; }

// At the floor: 2048 x 2048 rows that differ is exactly kDistinctRowPixelsFloor, from data far
// too short for its share of bytes to count. Past a mebibyte of data, the share of each byte
// is the limit: 2560 rows of 2048 pixels need 1310720 bytes.
const std::int64_t kFloorRows = limits::kDistinctRowPixelsFloor / 2048;
const std::size_t kShareBytes =
    static_cast<std::size_t>(2048 * (kFloorRows + 512) / limits::kDistinctRowPixelsPerByte);

const std::vector<RleEdge> kRleEdges = {
    {"Rle8AtTheFloor", false, 2048, static_cast<int>(kFloorRows), 0, false},
    {"Rle8ARowPastTheFloor", false, 2048, static_cast<int>(kFloorRows) + 1, 0, true},
    {"Rle4AtTheFloor", true, 2048, static_cast<int>(kFloorRows), 0, false},
    {"Rle4ARowPastTheFloor", true, 2048, static_cast<int>(kFloorRows) + 1, 0, true},
    {"Rle8WithinTheShareOfItsBytes", false, 2048, static_cast<int>(kFloorRows) + 512, kShareBytes,
     false},
    {"Rle8AByteShortOfItsShare", false, 2048, static_cast<int>(kFloorRows) + 512, kShareBytes - 1,
     true},
    {"Rle4WithinTheShareOfItsBytes", true, 2048, static_cast<int>(kFloorRows) + 512, kShareBytes,
     false},
    {"Rle4AByteShortOfItsShare", true, 2048, static_cast<int>(kFloorRows) + 512, kShareBytes - 1,
     true},
};

class RleDistinctRows : public testing::TestWithParam<RleEdge> {};

TEST_P(RleDistinctRows, AreKeptUpToTheLimitAndRefusedPastIt) {
  const RleEdge& edge = GetParam();
  Bytes data = distinctRleRows(edge.width, edge.rows, 0);
  if (edge.dataBytes != 0) {
    ASSERT_LT(data.size(), edge.dataBytes);
    data.resize(edge.dataBytes, 0);
  }
  const Bytes file = rleBitmap(edge.width, edge.rows, edge.fourBits, data);
  TBitmap bitmap;
  const std::string read = outcome([&] {
    MemoryStream stream(file);
    bitmap.LoadFromStream(stream);
  });
  if (!edge.refused) {
    ASSERT_EQ(read, "reads");
    ASSERT_EQ(bitmap.Height(), edge.rows);
    // Rows that differ are all there, each in its own colours (at 4 bits the second pixel
    // holds the low half of the row's number).
    const Surface& surface = *bitmap.surface();
    EXPECT_NE(getPixel(surface, 1, 0), getPixel(surface, 1, 1));
    EXPECT_NE(getPixel(surface, 1, edge.rows - 2), getPixel(surface, 1, edge.rows - 1));
    return;
  }
  EXPECT_EQ(read, "Image of 2048 x " + std::to_string(edge.rows) + " pixels in " +
                      std::to_string(data.size()) + " bytes is over the limit of " +
                      std::to_string(limits::distinctRowPixelsAllowed(data.size())) +
                      " pixels in rows that differ");
  // The bitmap keeps what it had.
  EXPECT_TRUE(bitmap.Empty());
}

INSTANTIATE_TEST_SUITE_P(Edges, RleDistinctRows, testing::ValuesIn(kRleEdges),
                         [](const testing::TestParamInfo<RleEdge>& param) {
                           return param.param.name;
                         });

TEST(RleDistinctRows, RowsAlikeInTheDataCountOnceHoweverMany) {
  // 4096 rows of 2048 pixels, every run of 16 rows alike: 256 rows' worth kept, far inside
  // the floor, though the picture is twice it.
  Bytes data;
  for (int y = 0; y < 4096; ++y) {
    for (int run = 0; run < 8; ++run)
      data.insert(data.end(), {255, static_cast<std::uint8_t>(y / 16)});
    data.insert(data.end(), {8, 3, 0, 0});
  }
  data.insert(data.end(), {0, 1});
  TBitmap bitmap;
  MemoryStream stream(rleBitmap(2048, 4096, false, data));
  bitmap.LoadFromStream(stream);
  const Surface& surface = *bitmap.surface();
  int shared = 0;
  for (int y = 0; y < surface.height(); ++y) shared += surface.sharedRow(y) >= 0 ? 1 : 0;
  EXPECT_EQ(shared, 4096);
  // The data's bottom row is the picture's last; its run colour is its run's number.
  EXPECT_EQ(getPixel(surface, 0, 4095), getPixel(surface, 0, 4080));
  EXPECT_NE(getPixel(surface, 0, 4095), getPixel(surface, 0, 4079));
}

// A PNG of width x height, each row one colour of its own.
Bytes distinctPngRows(int width, int height) {
  test::PngLayout layout;
  layout.width = width;
  layout.height = height;
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) {
      row.insert(row.end(),
                 {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y >> 8), 90, 255});
    }
    layout.rows.push_back(std::move(row));
  }
  return test::pngFile(layout);
}

Bytes pngIcon(const Bytes& png) {
  test::IcoEntry entry;
  entry.width = 0;
  entry.height = 0;
  entry.bitCount = 32;
  entry.data = png;
  return test::IcoBuilder().entry(entry).build();
}

std::string ownSizeOutcome(const Bytes& icon) {
  return outcome([&] { decodeChosenIconEntry(icon, EntryChoice{EntryChoice::By::Largest}); });
}

TEST(PngDistinctRows, AnImageReadAtItsOwnSizeKeepsRowsThatDifferUpToTheFloor) {
  const int rows = static_cast<int>(limits::kDistinctRowPixelsFloor / 4096);
  const Bytes atFloor = distinctPngRows(4096, rows);
  ASSERT_LT(atFloor.size() * limits::kDistinctRowPixelsPerByte,
            static_cast<std::size_t>(limits::kDistinctRowPixelsFloor));
  const DecodedIcon decoded = decodeChosenIconEntry(pngIcon(atFloor), {EntryChoice::By::Largest});
  ASSERT_EQ(decoded.picture->height(), rows);
  EXPECT_EQ(getPixel(*decoded.picture->color, 7, rows - 1) & 0xFFFFFF,
            static_cast<Argb>(((rows - 1) & 0xFF) << 16 | ((rows - 1) >> 8) << 8 | 90));

  const Bytes past = distinctPngRows(4096, rows + 1);
  EXPECT_EQ(ownSizeOutcome(pngIcon(past)), "Image of 4096 x " + std::to_string(rows + 1) +
                                               " pixels in " + std::to_string(past.size()) +
                                               " bytes is over the limit of 4194304 pixels in rows "
                                               "that differ");
}

TEST(PngDistinctRows, RowsAlikeAreSharedAndKeepTheirOpacity) {
  // Rows under half opacity, alike in runs of 64, over 2048 x 4096: the whole picture is
  // twice the floor, yet only 64 rows are kept.
  test::PngLayout layout;
  layout.width = 2048;
  layout.height = 4096;
  for (int y = 0; y < 4096; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < 2048; ++x)
      row.insert(row.end(), {static_cast<std::uint8_t>(y / 64), 20, 30, 100});
    layout.rows.push_back(std::move(row));
  }
  const DecodedIcon decoded =
      decodeChosenIconEntry(pngIcon(test::pngFile(layout)), {EntryChoice::By::Largest});
  const IconPicture& picture = *decoded.picture;
  for (int y : {0, 63, 64, 4095}) {
    EXPECT_GE(picture.color->sharedRow(y), 0) << y;
    EXPECT_EQ(getPixel(*picture.color, 100, y) & 0xFFFFFF,
              static_cast<Argb>((y / 64) << 16 | 20 << 8 | 30));
    // Below half opacity: masked, and the opacity kept as it was.
    EXPECT_EQ(getPixel(*picture.mask, 100, y) & 0xFFFFFF, 0xFFFFFFu);
  }
  ASSERT_EQ(picture.alpha.size(), std::size_t{2048} * 4096);
  EXPECT_EQ(picture.alpha[2048 * 4095 + 17], 100);
}

// The kept hostile file of that kind: a PNG image of 4096 x 4096 whose rows all differ.
TEST(PngDistinctRows, TheKeptHostileIconIsRefusedReadAtItsOwnSize) {
  const Bytes file = readWholeFile(
      (std::filesystem::path(TARVELLO_SOURCE_DIR) / "fuzz/hostile/ico-png-4096-rows-differ.ico")
          .string());
  EXPECT_EQ(ownSizeOutcome(file),
            "Image of 4096 x 4096 pixels in 79089 bytes is over the limit of 4194304 pixels in "
            "rows that differ");
}

}  // namespace
}  // namespace tarvello
