// Sources read a row at a time: each reader gives the rows the whole-picture decoder gives,
// icons made from them are the bytes made from the whole pictures centred on their
// squares, and claims a file cannot back are refused or cost one row.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "codecs/bmp/BmpRead.h"
#include "codecs/bmp/Rle.h"
#include "codecs/ico/Ico.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/Png.h"
#include "icontool/IcnsMake.h"
#include "icontool/IconMake.h"
#include "icontool/Sources.h"
#include "image/Resize.h"
#include "support/BmpBuilder.h"
#include "support/PngBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> hostileFile(const std::string& name) {
  return test::readFile((fs::path(TARVELLO_SOURCE_DIR) / "fuzz" / "hostile" / name).string());
}

// Every row of a streamed picture, repeats written out, with the number of next() calls.
RgbaImage readAllRows(const PictureRows& picture, int* calls = nullptr) {
  const std::unique_ptr<RowSource> rows = picture.open();
  RgbaImage image{rows->width(), rows->height(), {}};
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
  image.rgba.resize(rowBytes * static_cast<std::size_t>(image.height));
  int made = 0;
  for (int y = 0; y < image.height;) {
    std::uint8_t* first = image.rgba.data() + static_cast<std::size_t>(y) * rowBytes;
    const int same = rows->next(first);
    EXPECT_GE(same, 1);
    EXPECT_LE(same, image.height - y);
    for (int k = 1; k < same; ++k) std::copy_n(first, rowBytes, first + k * rowBytes);
    y += same;
    ++made;
  }
  if (calls) *calls = made;
  return image;
}

// The public pictures of every kind a source can be: bitmaps of every layout (run-length,
// top-down, bit fields, short files), icons of bitmap and PNG images, PNG files.
std::vector<std::string> publicSources() {
  std::vector<std::string> files;
  for (const char* folder : {"bmpsuite/g", "bmpsuite/q", "bmpsuite-ref", "ico/mozilla"}) {
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(test::corpusDir() / folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Sides of a macOS icon both stored as classic runs and as PNG.
const std::vector<int> kIcnsSides = {16, 32};

TEST(StreamedSources, RowsAndMadeIconsEqualThoseOfWholePictures) {
  const limits::Limits caps;
  // Sizes each way of most pictures, with images of every depth and one stored as PNG.
  IconMakeOptions options;
  options.sizes = {48, 24, 16};
  options.pngFrom = 48;
  options.classic = true;
  int compared = 0;
  for (const std::string& path : publicSources()) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> file = test::readFile(path);
    // Kinds read whole (JPEG and WebP among the corpus) have no rows to compare.
    const SourceKind* kind = sourceKindOf(file);
    if (!kind || !kind->stream) continue;
    Art whole;
    try {
      whole = readArt(file, caps);
    } catch (const Exception&) {
      // What the whole-picture reader refuses, the streaming one may take or refuse.
      continue;
    }
    const Art streamed = streamArt(file, caps);
    ASSERT_EQ(streamed.streamed.size(), whole.pictures.size());
    std::vector<RgbaImage> squares;
    for (std::size_t i = 0; i < whole.pictures.size(); ++i) {
      const RgbaImage rows = readAllRows(streamed.streamed[i]);
      EXPECT_EQ(rows.width, whole.pictures[i].width);
      EXPECT_EQ(rows.height, whole.pictures[i].height);
      EXPECT_EQ(rows.rgba, whole.pictures[i].rgba) << "picture " << i;
      squares.push_back(squareOnTransparent(whole.pictures[i]));
    }
    EXPECT_EQ(makeIcon({streamed}, options).bytes, makeIcon({Art::fixed(squares)}, options).bytes);
    // A macOS icon streams its sources the same way.
    EXPECT_EQ(makeIcns({streamed}, kIcnsSides).bytes, makeIcns({Art::fixed(squares)}, kIcnsSides).bytes);
    ++compared;
  }
  // The corpus holds several hundred such pictures; a folder gone missing must show.
  EXPECT_GT(compared, 300);
}

TEST(StreamedSources, InterlacedPngStreamsAsItDecodesWhole) {
  // Interlaced rows are complete only after the last pass, so such a stream is held whole
  // below its cap; its rows must still be the whole decoder's.
  test::PngLayout layout;
  layout.width = 13;
  layout.height = 9;
  layout.colorType = 6;
  layout.bitDepth = 8;
  layout.interlaced = true;
  for (int y = 0; y < layout.height; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < layout.width; ++x) {
      row.insert(row.end(),
                 {static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 27),
                  static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x + y * 20)});
    }
    layout.rows.push_back(row);
  }
  const std::vector<std::uint8_t> png = test::pngFile(layout);
  const limits::Limits caps;
  const Art streamed = streamArt(png, caps);
  ASSERT_EQ(streamed.streamed.size(), 1u);
  EXPECT_EQ(readAllRows(streamed.streamed[0]).rgba, readPngRgba(png, caps).rgba);
}

TEST(StreamedSources, RowsNoFileHoldsComeAsOneRepeatedRow) {
  // Claims of thousands of rows backed by a few bytes: each reader hands the rows it has no
  // data for over at once, so what they cost is one row, however many they claim.
  struct Case {
    const char* file;
    int width;
    int height;
    int mostCalls;
  };
  const Case cases[] = {
      {"rle8-8192x16384-ends-at-once.bmp", 8192, 16384, 2},
      {"bmp-claims-16384-squared.bmp", 16384, 16384, 2},
  };
  limits::Limits caps;
  caps.maxPixels = std::int64_t{1} << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Art art = streamArt(hostileFile(c.file), caps);
    ASSERT_EQ(art.streamed.size(), 1u);
    const std::unique_ptr<RowSource> rows = art.streamed[0].open();
    EXPECT_EQ(rows->width(), c.width);
    EXPECT_EQ(rows->height(), c.height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width) * 4);
    int calls = 0;
    for (int y = 0; y < c.height; ++calls) y += rows->next(row.data());
    EXPECT_LE(calls, c.mostCalls);
  }
}

TEST(StreamedSources, ClaimsBeyondTheFileAreRefusedNamingWhatIsMissing) {
  // A bitmap image whose colour rows the file cannot hold is refused when the source is
  // read, before anything of its size is made, by make, extract and the whole decoder.
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"ico-bitmap-claims-8192-squared.ico",
       "EInvalidGraphic: Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only 40 are "
       "left in the "
       "file"},
      {"ico-8-bitmaps-claim-4096-squared.ico",
       "EInvalidGraphic: Icon image of 4096 x 4096 pixels needs 67108904 bytes, but only 320 are "
       "left in the "
       "file"},
  };
  const limits::Limits caps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> file = hostileFile(c.file);
    EXPECT_EQ(test::readOutcome([&] { streamArt(file, caps); }), c.message);
    EXPECT_EQ(test::readOutcome([&] { decodeIconEntryRgba(file, readIconEntry(file, 0), caps); }),
              c.message);
    EXPECT_EQ(test::readOutcome([&] { checkIconEntryHeld(file, readIconEntry(file, 0), caps); }),
              c.message);
  }
}

TEST(StreamedSources, InterlacedPngOverItsCapIsRefusedNamingTheLimit) {
  test::PngLayout layout;
  layout.width = 4096;
  layout.height = 1025;
  layout.colorType = 0;
  layout.bitDepth = 1;
  layout.interlaced = true;
  layout.rows.assign(1025, std::vector<std::uint8_t>(512, 0));
  const std::vector<std::uint8_t> png = test::pngFile(layout);
  EXPECT_EQ(test::readOutcome([&] { streamArt(png, limits::Limits()); }),
            "EInvalidGraphic: Interlaced PNG picture of 4096 x 1025 pixels is over the limit of "
            "4194304 pixels "
            "read whole");
}

TEST(StreamedSources, NonSquarePicturesAreCentredWithoutASquare) {
  // A picture one row high and 16384 wide stands on a square of 16384 rows; only its own
  // row is read, and the icon is what the same picture held whole gives. (That the
  // centring equals resampling the square itself is shown on the public pictures above and
  // by the resampler's own tests.)
  const std::vector<std::uint8_t> file = hostileFile("bmp-1bit-16384x1.bmp");
  const limits::Limits caps;
  const Art streamed = streamArt(file, caps);
  ASSERT_EQ(streamed.streamed.size(), 1u);
  int calls = 0;
  const RgbaImage row = readAllRows(streamed.streamed[0], &calls);
  EXPECT_EQ(calls, 1);
  IconMakeOptions options;
  options.sizes = {16, 48};
  EXPECT_EQ(makeIcon({streamed}, options).bytes, makeIcon({Art::fixed({row})}, options).bytes);
  EXPECT_EQ(makeIcns({streamed}, kIcnsSides).bytes, makeIcns({Art::fixed({row})}, kIcnsSides).bytes);
}

// A tall run-length bitmap whose rows differ: encoded runs (at 4 bits of two indexes in
// turn), absolute runs, deltas within and across rows, rows left to colour 0, runs past
// the edge, a repeated stretch of rows, and an end of bitmap before the top.
std::vector<std::uint8_t> tallRunLengthBitmap(bool fourBits) {
  const int width = 90;
  const int height = 1200;
  std::vector<std::uint8_t> data;
  for (int y = 0; y < height - 30; ++y) {
    if (y % 97 == 5) {
      data.insert(data.end(), {0, 2, 7, 3});  // right 7, up 3
      continue;
    }
    if (y >= 600 && y < 700) {
      data.insert(data.end(), {200, 3, 0, 0});  // the same row a hundred times
      continue;
    }
    const auto v = static_cast<std::uint8_t>(y * 7 + 3);
    data.insert(data.end(), {static_cast<std::uint8_t>(1 + y % 60), v});
    data.insert(data.end(), {0, 5, static_cast<std::uint8_t>(y), 0x21, 0x43, 0});
    data.insert(data.end(), {static_cast<std::uint8_t>(y % 3 == 0 ? 255 : 40), 0x5A});
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  std::vector<RGBQUAD> table;
  for (int i = 0; i < (fourBits ? 16 : 256); ++i) {
    table.push_back(test::rgbEntry(static_cast<std::uint8_t>(i * 37),
                                   static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * i)));
  }
  return test::BmpBuilder()
      .width(width)
      .height(height)
      .bits(fourBits ? 4 : 8)
      .compression(fourBits ? BI_RLE4 : BI_RLE8)
      .clrUsed(fourBits ? 16 : 256)
      .colors(table)
      .pixels(data)
      .build();
}

TEST(RleRows, MadeIconsFromRunsAreThoseOfTheWholePicture) {
  // The rows reach the icon maker as runs; the icons must be the bytes made from the whole
  // decoded picture, many groups of rows and several bands in.
  const limits::Limits caps;
  IconMakeOptions options;
  options.sizes = {256, 48, 20, 16};
  for (const bool fourBits : {false, true}) {
    SCOPED_TRACE(fourBits ? "4 bits" : "8 bits");
    const std::vector<std::uint8_t> file = tallRunLengthBitmap(fourBits);
    const RgbaImage whole = decodeBmp(file, caps);
    const Art streamed = streamArt(file, caps);
    ASSERT_EQ(streamed.streamed.size(), 1u);
    EXPECT_TRUE(streamed.streamed[0].open()->givesRuns());
    EXPECT_EQ(readAllRows(streamed.streamed[0]).rgba, whole.rgba);
    EXPECT_EQ(makeIcon({streamed}, options).bytes,
              makeIcon({Art::fixed({squareOnTransparent(whole)})}, options).bytes);
  }
}

TEST(RleRows, EachRowIsWhatTheWholeDecoderGives) {
  // Deltas across rows and within them, ends of line, absolute runs cut short, runs past
  // the edge, an end of bitmap: each row decoded from where its data begins must match,
  // as pixels and as runs.
  struct Case {
    const char* name;
    int width;
    int height;
    bool fourBits;
    std::vector<std::uint8_t> data;
  };
  const std::vector<Case> cases = {
      {"delta skips rows", 5, 6, false, {2, 7, 0, 2, 1, 2, 3, 9, 0, 0, 1, 4, 0, 1}},
      {"end of line only", 3, 4, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"absolute run cut short", 8, 2, false, {0, 6, 1, 2}},
      {"run past the row", 4, 3, false, {200, 1, 0, 0, 2, 5}},
      {"delta past the right edge", 4, 3, false, {0, 2, 9, 1, 3, 6, 0, 1}},
      {"four bits", 7, 3, true, {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}},
      {"data ends inside an escape", 4, 2, false, {2, 1, 0}},
      // Two indexes in turn over odd and even lengths, one index twice, a run of one,
      // runs past the edge, absolute runs of odd length between, a delta within a row.
      {"four bits in turn", 9, 4, true, {3, 0x12, 4,    0x33, 1, 0x45, 9, 0x67, 0, 0,
                                         0, 3,    0x89, 0xA0, 2, 0xBC, 0, 0,    2, 0x11,
                                         0, 2,    3,    0,    5, 0xDE, 0, 1}},
      {"runs join across instructions",
       12,
       2,
       false,
       {3, 4, 2, 4, 0, 3, 4, 4, 5, 0, 0, 2, 2, 0, 5, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> whole =
        rle::decode(c.data.data(), c.data.size(), c.width, c.height, c.fourBits);
    const rle::RowDecoder rows(c.data.data(), c.data.size(), c.width, c.height, c.fourBits);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width));
    std::vector<rle::IndexRun> runs;
    for (int y = c.height - 1; y >= 0;) {
      const int same = rows.row(y, row.data());
      // The same row as runs, written out, and never a run of one index after another
      // of that index.
      EXPECT_EQ(rows.runs(y, runs), same);
      std::vector<std::uint8_t> fromRuns;
      for (std::size_t r = 0; r < runs.size(); ++r) {
        const rle::IndexRun& run = runs[r];
        for (int i = 0; i < run.length; ++i) fromRuns.push_back((i & 1) ? run.second : run.first);
        if (r > 0 && run.first == run.second) {
          const rle::IndexRun& before = runs[r - 1];
          EXPECT_FALSE(before.first == before.second && before.first == run.first) << "run " << r;
        }
      }
      EXPECT_EQ(fromRuns, row) << "runs of row " << y;
      ASSERT_GE(same, 1);
      ASSERT_LE(same, y + 1);
      for (int k = 0; k < same; ++k) {
        const auto at = static_cast<std::size_t>(y - k) * static_cast<std::size_t>(c.width);
        EXPECT_EQ(row, std::vector<std::uint8_t>(
                           whole.begin() + static_cast<std::ptrdiff_t>(at),
                           whole.begin() + static_cast<std::ptrdiff_t>(at) + c.width))
            << "row " << y - k;
      }
      y -= same;
    }
  }
}

}  // namespace
}  // namespace tarvello
