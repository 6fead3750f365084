// Reading bitmap files built field by field: the header variants, colour counts, masks,
// where the pixels are found, and every way a file can fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "formats/Bitmap.h"
#include "graphics/Display.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::BmpBuilder;
using test::pictureRows;
using test::rgbEntry;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<Argb>>;

constexpr Argb kBlack = makeArgb(0, 0, 0);
constexpr Argb kWhite = makeArgb(255, 255, 255);
constexpr Argb kRed = makeArgb(255, 0, 0);
constexpr Argb kGreen = makeArgb(0, 255, 0);
constexpr Argb kBlue = makeArgb(0, 0, 255);

constexpr Argb gray(int level) {
  return makeArgb(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                  static_cast<std::uint8_t>(level));
}

std::vector<RGBQUAD> grays(int count, int step) {
  std::vector<RGBQUAD> table;
  for (int i = 0; i < count; ++i) {
    auto level = static_cast<std::uint8_t>(i * step);
    table.push_back(rgbEntry(level, level, level));
  }
  return table;
}

TBitmap load(const Bytes& bytes) {
  MemoryStream stream(bytes);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  return bitmap;
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes patchU32(Bytes bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

const std::string kReadError = "EReadError: Stream read error";
const std::string kNotValid = "EInvalidGraphic: Bitmap image is not valid";
const std::string kNoMemory = "EOSError 12";

// 2 x 2 at 24 bits, rows of 8 bytes: the file's first row is the bottom one (blue,
// white), its second the top one (red, green).
Bytes rgb24Pixels() { return {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}; }
BmpBuilder rgb24() { return BmpBuilder().width(2).height(2).bits(24).pixels(rgb24Pixels()); }
const Rows kRgb24Rows = {{kRed, kGreen}, {kBlue, kWhite}};

BmpBuilder core8() {
  return BmpBuilder()
      .header(12)
      .width(2)
      .height(1)
      .bits(8)
      .colors(grays(256, 1))
      .pixels({5, 250, 0, 0});
}

BmpBuilder bitfields565() {
  return BmpBuilder()
      .width(2)
      .height(1)
      .bits(16)
      .compression(BI_BITFIELDS)
      .masks(0xF800, 0x07E0, 0x001F);
}

// One pixel of run-length data: a run of one, then the end of the picture.
BmpBuilder runLength8() {
  return BmpBuilder()
      .width(1)
      .height(1)
      .bits(8)
      .compression(BI_RLE8)
      .sizeImage(4)
      .clrUsed(1)
      .colors({rgbEntry(0, 0, 0)})
      .pixels({1, 0, 0, 1});
}

// ---- Failures ---------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  Bytes file;
  std::string expected;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

std::vector<FailureCase> failureCases() {
  const Bytes valid = rgb24().build();
  const BmpBuilder sixteenColours = BmpBuilder()
                                        .width(2)
                                        .height(1)
                                        .bits(8)
                                        .clrUsed(16)
                                        .colors(grays(16, 17))
                                        .pixels({1, 2, 0, 0});
  return {
      {"OneByte", cut(valid, 1), kReadError},
      {"ThirteenBytes", cut(valid, 13), kReadError},
      {"TypeBA", rgb24().type(0x4142).build(), kNotValid},
      {"EndsInHeaderSize", cut(valid, 16), kReadError},
      {"EndsInInfoHeader", cut(valid, 40), kReadError},
      {"EndsInCoreHeader", cut(core8().build(), 22), kReadError},
      {"EndsInV5Header", cut(rgb24().header(124).build(), 100), kReadError},
      {"HeaderLargerThanFile", patchU32(valid, 14, 0xFFFFFF00), kReadError},
      {"HeaderSize16", rgb24().header(16).build(), kNotValid},
      {"HeaderSize39", rgb24().header(39).build(), kNotValid},
      {"HeaderSize0", rgb24().header(0).build(), kNotValid},
      {"PlanesZero", rgb24().planes(0).build(), kNotValid},
      {"PlanesTwo", rgb24().planes(2).build(), kNotValid},
      {"CorePlanesTwo", core8().planes(2).build(), kNotValid},
      {"EndsInMasks", cut(bitfields565().pixels({0, 0, 0, 0}).build(), 14 + 40 + 6), kReadError},
      {"EndsInColourTable", cut(sixteenColours.build(), 14 + 40 + 30), kReadError},
      {"EndsInCoreColourTable", cut(core8().build(), 14 + 12 + 700), kReadError},
      {"ColourCountBeyondFile", rgb24().clrUsed(0xFFFFFFFF).build(), kReadError},
      {"WidthZero", rgb24().width(0).build(), kNotValid},
      {"WidthNegative", rgb24().width(-2).build(), kNotValid},
      {"HeightZero", rgb24().height(0).build(), kNotValid},
      {"HeightMinimum", rgb24().height(INT32_MIN).build(), kNotValid},
      {"TwoBits", BmpBuilder().bits(2).clrUsed(4).colors(grays(4, 85)).pixels({0, 0, 0, 0}).build(),
       kNotValid},
      {"ZeroBits", rgb24().bits(0).build(), kNotValid},
      {"SixtyFourBits", rgb24().bits(64).build(), kNotValid},
      // A 40-byte header takes masks only at 16 and 32 bits; 24 bits gets none.
      {"BitfieldsAt24Bits", rgb24().compression(BI_BITFIELDS).build(), kNotValid},
      {"JpegCompression", rgb24().compression(4).build(), kNotValid},
      {"Rle8AtFourBits", runLength8().bits(4).build(), kNotValid},
      {"RleTopDown", runLength8().height(-1).build(), kNotValid},
      {"WiderThan65535", rgb24().width(65536).build(), kNoMemory},
      // 1.6 GB of storage asked for by a file of a few dozen bytes: refused as over our
      // limit before anything is made, with the size it claims.
      {"OverThePixelLimit", rgb24().width(20000).height(20000).bits(32).build(),
       "EInvalidGraphic: Image of 20000 x 20000 pixels is over the limit of 134217728 pixels"},
      {"RunLengthOverThePixelLimit", runLength8().width(40000).height(40000).build(),
       "EInvalidGraphic: Image of 40000 x 40000 pixels is over the limit of 134217728 pixels"},
  };
}

class BitmapReadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(BitmapReadFailure, FailsWithItsMessage) {
  EXPECT_EQ(test::loadOutcome(GetParam().file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitmapReadFailure, testing::ValuesIn(failureCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(BitmapRead, StorageBeyondTheLimitsSaysSystemErrorWithItsText) {
  try {
    load(rgb24().width(70000).build());
    FAIL() << "read succeeded";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.message(), "System Error.  Code: 12.\r\n" + systemErrorText(12));
  }
}

// The cap counts width times height, whichever way the rows run and whatever the header;
// at the cap a picture still reads.
TEST(BitmapRead, PixelCapIsWidthTimesHeight) {
  limits::ScopedMaxPixels cap(12);
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  const std::string over = "EInvalidGraphic: Image of ";
  const Case cases[] = {
      {"FourByThree", rgb24().width(4).height(3).build(), "ok"},
      {"ThreeByFourTopDown", rgb24().width(3).height(-4).build(), "ok"},
      {"ThirteenByOne", rgb24().width(13).height(1).build(),
       over + "13 x 1 pixels is over the limit of 12 pixels"},
      {"FourByFourTopDown", rgb24().width(4).height(-4).build(),
       over + "4 x 4 pixels is over the limit of 12 pixels"},
      {"CoreHeaderFiveByThree", core8().width(5).height(3).build(),
       over + "5 x 3 pixels is over the limit of 12 pixels"},
      {"RunLengthSevenByTwo", runLength8().width(7).height(2).build(),
       over + "7 x 2 pixels is over the limit of 12 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::loadOutcome(c.file), c.expected);
  }
}

// ---- Successful reads -------------------------------------------------------------------

struct ReadCase {
  const char* name;
  Bytes file;
  SurfaceKind kind;
  int bits;  // of the storage: the file's for DIB layout, the display's for device layout
  bool topDown;
  std::size_t stride;
  std::uint32_t clrUsed;
  std::size_t tableSize;          // entries the storage keeps
  Rows rows;                      // top to bottom
  bool pixelsFollowTable = true;  // false when a gap lies between the table and the pixels
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

Rows oneBit33WideRows() {
  Rows rows(2, std::vector<Argb>(33, kRed));
  rows[0][1] = kBlue;
  rows[1][0] = kBlue;
  rows[1][32] = kBlue;
  return rows;
}

std::vector<ReadCase> readCases() {
  const auto dib = SurfaceKind::Dib;
  const auto device = SurfaceKind::Device;
  std::vector<RGBQUAD> reds;
  for (int i = 0; i < 300; ++i) reds.push_back(rgbEntry(static_cast<std::uint8_t>(i % 256), 0, 0));
  const std::vector<RGBQUAD> fourColours = {rgbEntry(0, 0, 0), rgbEntry(255, 0, 0),
                                            rgbEntry(0, 255, 0), rgbEntry(0, 0, 255)};
  Bytes trailing = rgb24Pixels();
  trailing.insert(trailing.end(), 8, 0xAB);

  return {
      {"OneBit33Wide",
       BmpBuilder()
           .width(33)
           .height(2)
           .bits(1)
           .colors({rgbEntry(255, 0, 0), rgbEntry(0, 0, 255)})
           .pixels({0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0})
           .build(),
       dib, 1, false, 8, 2, 2, oneBit33WideRows()},
      // Only 16 entries come before the pixels; taking 256 would miss them.
      {"EightBitSixteenColours",
       BmpBuilder()
           .width(2)
           .height(1)
           .bits(8)
           .clrUsed(16)
           .colors(grays(16, 17))
           .pixels({3, 15, 0, 0})
           .build(),
       dib,
       8,
       false,
       4,
       16,
       16,
       {{gray(51), gray(255)}}},
      {"EightBitDefaultTable",
       BmpBuilder().width(2).height(1).bits(8).colors(grays(256, 1)).pixels({200, 7, 0, 0}).build(),
       dib,
       8,
       false,
       4,
       256,
       256,
       {{gray(200), gray(7)}}},
      {"TwentyFourBitsWithTenColours", rgb24().clrUsed(10).colors(grays(10, 20)).build(), dib, 24,
       false, 8, 10, 0, kRgb24Rows},
      {"TopDown",
       rgb24().height(-2).build(),
       dib,
       24,
       true,
       8,
       0,
       0,
       {{kBlue, kWhite}, {kRed, kGreen}}},
      {"CoreHeader8Bits", core8().build(), dib, 8, false, 4, 256, 256, {{gray(5), gray(250)}}},
      {"CoreHeader24Bits", rgb24().header(12).build(), dib, 24, false, 8, 0, 0, kRgb24Rows},
      {"BitfieldsAfterInfoHeader",
       bitfields565().pixels({0x00, 0xF8, 0x1F, 0x00}).build(),
       dib,
       16,
       false,
       4,
       0,
       0,
       {{kRed, kBlue}}},
      // Larger headers carry their masks inside; no 12 bytes follow them.
      {"BitfieldsInV4Header",
       BmpBuilder()
           .header(108)
           .width(1)
           .height(1)
           .bits(32)
           .compression(BI_BITFIELDS)
           .masks(0xFF000000, 0x00FF0000, 0x0000FF00)
           .pixels({0, 30, 20, 10})
           .build(),
       dib,
       32,
       false,
       4,
       0,
       0,
       {{makeArgb(10, 20, 30)}}},
      {"BitfieldsInV5Header",
       bitfields565().header(124).width(1).pixels({0xE0, 0x07, 0, 0}).build(),
       dib,
       16,
       false,
       4,
       0,
       0,
       {{kGreen}}},
      // An empty mask is a channel the pixels do not carry, which reads as 0 (as Windows
      // reads the suite's rgb16-880.bmp); with every mask empty the picture is black.
      {"BitfieldsWithAnEmptyMask",
       bitfields565().masks(0xFF00, 0x00FF, 0).pixels({0x34, 0x12, 0xFF, 0x00}).build(),
       dib,
       16,
       false,
       4,
       0,
       0,
       {{makeArgb(0x12, 0x34, 0), makeArgb(0, 0xFF, 0)}}},
      {"BitfieldsWithEmptyMasks",
       bitfields565().header(108).masks(0, 0, 0).pixels({0x34, 0x12, 0xFF, 0xFF}).build(),
       dib,
       16,
       false,
       4,
       0,
       0,
       {{makeArgb(0, 0, 0), makeArgb(0, 0, 0)}}},
      {"UnusualHeaderSize64", rgb24().header(64).build(), dib, 24, false, 8, 0, 0, kRgb24Rows},
      {"PixelsCutShort",
       cut(rgb24().build(), 14 + 40 + 8),
       dib,
       24,
       false,
       8,
       0,
       0,
       {{kBlack, kBlack}, {kBlue, kWhite}}},
      {"ImageSizeOfOneRow",
       rgb24().sizeImage(8).build(),
       dib,
       24,
       false,
       8,
       0,
       0,
       {{kBlack, kBlack}, {kBlue, kWhite}}},
      {"ImageSizeBeyondStorage", rgb24().sizeImage(1000).pixels(trailing).build(), dib, 24, false,
       8, 0, 0, kRgb24Rows},
      // 256 entries are kept; the pixels still follow all 300.
      {"ThreeHundredColours",
       BmpBuilder()
           .width(2)
           .height(1)
           .bits(8)
           .clrUsed(300)
           .colors(reds)
           .pixels({1, 255, 0, 0})
           .build(),
       dib,
       8,
       false,
       4,
       300,
       256,
       {{makeArgb(1, 0, 0), makeArgb(255, 0, 0)}}},
      {"RunLength8",
       BmpBuilder()
           .width(4)
           .height(2)
           .bits(8)
           .compression(BI_RLE8)
           .sizeImage(10)
           .clrUsed(4)
           .colors(fourColours)
           .pixels({4, 1, 0, 0, 2, 2, 2, 3, 0, 1})
           .build(),
       device,
       32,
       false,
       16,
       4,
       0,
       {{kGreen, kGreen, kBlue, kBlue}, {kRed, kRed, kRed, kRed}}},
      {"RunLength4",
       BmpBuilder()
           .width(4)
           .height(1)
           .bits(4)
           .compression(BI_RLE4)
           .sizeImage(4)
           .clrUsed(4)
           .colors(fourColours)
           .pixels({4, 0x12, 0, 1})
           .build(),
       device,
       32,
       false,
       16,
       4,
       0,
       {{kRed, kGreen, kRed, kGreen}}},
      // bfOffBits is followed wherever it lies between the table's end and the file's.
      {"GapBeforePixels", rgb24().gap(6).build(), dib, 24, false, 8, 0, 0, kRgb24Rows, false},
      {"OffsetIntoColourTable",
       BmpBuilder()
           .width(2)
           .height(1)
           .bits(8)
           .clrUsed(2)
           .colors({rgbEntry(255, 0, 0), rgbEntry(0, 0, 255)})
           .pixels({1, 0, 0, 0})
           .offBits(54)
           .build(),
       dib,
       8,
       false,
       4,
       2,
       2,
       {{kBlue, kRed}}},
      {"OffsetIntoHeader", rgb24().offBits(20).build(), dib, 24, false, 8, 0, 0, kRgb24Rows},
      {"OffsetPastTheEnd", rgb24().offBits(10000).build(), dib, 24, false, 8, 0, 0, kRgb24Rows},
      // An offset equal to the file's length points at no pixels at all: the pixels are
      // then taken right after the table, not read as missing from the end.
      {"OffsetAtTheEndOfTheFile",
       rgb24().offBits(static_cast<std::uint32_t>(rgb24().build().size())).build(), dib, 24, false,
       8, 0, 0, kRgb24Rows},
  };
}

class BitmapReadCase : public testing::TestWithParam<ReadCase> {};

void expectPicture(const ReadCase& c, const Bytes& file) {
  TBitmap bitmap = load(file);
  const Surface* surface = bitmap.surface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->kind(), c.kind);
  EXPECT_EQ(bitmap.isDeviceLayout(), c.kind != SurfaceKind::Dib);
  EXPECT_EQ(bitmap.Width(), static_cast<int>(c.rows[0].size()));
  EXPECT_EQ(bitmap.Height(), static_cast<int>(c.rows.size()));
  EXPECT_EQ(surface->bitsPerPixel(), c.bits);
  EXPECT_EQ(surface->topDown(), c.topDown);
  EXPECT_EQ(surface->stride(), c.stride);
  EXPECT_EQ(bitmap.image().clrUsed, c.clrUsed);
  EXPECT_EQ(surface->colorTable().size(), c.tableSize);
  EXPECT_EQ(pictureRows(*surface), c.rows);
}

TEST_P(BitmapReadCase, ReadsItsPicture) {
  const ReadCase& c = GetParam();
  expectPicture(c, c.file);
  // With bfOffBits pointing into the header the pixels are found by counting what came
  // before them, which must come to the same place.
  if (c.pixelsFollowTable) {
    SCOPED_TRACE("bfOffBits 0");
    expectPicture(c, patchU32(c.file, 10, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BitmapReadCase, testing::ValuesIn(readCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(BitmapRead, PixelBytesAreTheFilesInItsRowOrder) {
  for (std::int32_t height : {2, -2}) {
    TBitmap bitmap = load(rgb24().height(height).build());
    const Bytes pixels = rgb24Pixels();
    EXPECT_EQ(Bytes(bitmap.surface()->bits(), bitmap.surface()->bits() + 16), pixels) << height;
  }
}

TEST(BitmapRead, CoreHeightIsUnsigned) {
  // 0x8001 would be negative, and the picture top-down, if the side were signed.
  TBitmap bitmap = load(core8().width(1).height(0x8001).pixels({9, 0, 0, 0}).build());
  EXPECT_EQ(bitmap.Height(), 0x8001);
  EXPECT_FALSE(bitmap.surface()->topDown());
  EXPECT_EQ(getPixel(*bitmap.surface(), 0, 0x8000), gray(9));
}

TEST(BitmapRead, CarriesResolutionAndColourCounts) {
  TBitmap bitmap =
      load(rgb24().resolution(2835, -1417).clrUsed(3).clrImportant(2).colors(grays(3, 1)).build());
  EXPECT_EQ(bitmap.image().xPelsPerMeter, 2835);
  EXPECT_EQ(bitmap.image().yPelsPerMeter, -1417);
  EXPECT_EQ(bitmap.image().clrUsed, 3u);
  EXPECT_EQ(bitmap.image().clrImportant, 2u);
}

TEST(BitmapRead, PaletteComesFromTheColourTable) {
  const std::vector<RGBQUAD> ten = grays(10, 20);
  TBitmap trueColour = load(rgb24().clrUsed(10).colors(ten).build());
  ASSERT_TRUE(trueColour.image().palette);
  EXPECT_EQ(trueColour.image().palette->entries, ten);

  TBitmap runLength = load(BmpBuilder()
                               .width(1)
                               .bits(8)
                               .compression(BI_RLE8)
                               .sizeImage(4)
                               .clrUsed(2)
                               .colors({rgbEntry(1, 2, 3), rgbEntry(4, 5, 6)})
                               .pixels({1, 1, 0, 1})
                               .build());
  ASSERT_TRUE(runLength.image().palette);
  EXPECT_EQ(runLength.image().palette->entries.size(), 2u);

  EXPECT_FALSE(load(rgb24().build()).image().palette);
}

TEST(BitmapRead, ZeroLengthFileEmptiesTheBitmap) {
  TBitmap bitmap = load(rgb24().build());
  MemoryStream nothing;
  bitmap.LoadFromStream(nothing);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_EQ(bitmap.surface(), nullptr);
}

TEST(BitmapRead, FailedReadKeepsThePreviousPicture) {
  const std::vector<Bytes> failing = {
      cut(core8().build(), 100),                            // inside the colour table
      rgb24().planes(2).build(),                            // refused header
      rgb24().width(20000).height(20000).bits(32).build(),  // storage refused
      runLength8().bits(4).build(),                         // decoder refused
  };
  TBitmap bitmap = load(rgb24().build());
  const BitmapImage* before = &bitmap.image();
  for (const Bytes& file : failing) {
    MemoryStream stream(file);
    EXPECT_THROW(bitmap.LoadFromStream(stream), Exception);
    EXPECT_EQ(&bitmap.image(), before);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(pictureRows(*bitmap.surface()), kRgb24Rows);
  }
}

TEST(BitmapRead, StartsAtTheStreamsPosition) {
  // bfOffBits counts from the file header, wherever the stream stood when it began.
  Bytes bytes = {1, 2, 3, 4, 5};
  const Bytes file = rgb24().gap(4).build();
  bytes.insert(bytes.end(), file.begin(), file.end());
  MemoryStream stream(bytes);
  stream.seek(5);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  EXPECT_EQ(pictureRows(*bitmap.surface()), kRgb24Rows);
}

TEST(BitmapRead, LoadFromFileReadsAndNamesAMissingFile) {
  test::TempDir dir;
  TBitmap bitmap;
  bitmap.LoadFromFile(dir.write("picture.bmp", rgb24().build()));
  EXPECT_EQ(pictureRows(*bitmap.surface()), kRgb24Rows);

  const std::string missing = dir.file("missing.bmp");
  try {
    bitmap.LoadFromFile(missing);
    FAIL() << "missing file read";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_EQ(bitmap.Width(), 2);
}

}  // namespace
}  // namespace tarvello

namespace tarvello {
namespace {

int ownRows(const Surface& surface) {
  int count = 0;
  for (int y = 0; y < surface.height(); ++y) count += surface.sharedRow(y) < 0 ? 1 : 0;
  return count;
}

// A file that holds a few of its rows costs storage and conversion for those rows only:
// the rest keep the zero that new storage starts with, one row shared by all of them,
// and the device copy converts that row once. A 70-byte file claiming 8192 x 8192 at 32
// bits is a quarter gigabyte of picture that nothing touches.
TEST(BitmapRead, StorageAndDeviceCopyGoByTheRowsTheFileHolds) {
  ScopedDisplay display(Display{});
  struct Case {
    const char* name;
    Bytes file;
    int ownRows;
  };
  const Case cases[] = {
      {"RowAndAHalf", BmpBuilder().width(64).height(1000).bits(32).pixels(Bytes(384, 0x40)).build(),
       2},
      {"TopDownRowAndAHalf",
       BmpBuilder().width(64).height(-1000).bits(32).pixels(Bytes(384, 0x40)).build(), 2},
      {"SixteenBytesClaimingAQuarterGigabyte",
       BmpBuilder().width(8192).height(8192).bits(32).pixels(Bytes(16, 0x40)).build(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap bitmap = load(c.file);
    ASSERT_NE(bitmap.surface(), nullptr);
    EXPECT_EQ(ownRows(*bitmap.surface()), c.ownRows);
    const std::unique_ptr<Surface> copy = bitmap.deviceCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ownRows(*copy), c.ownRows);
    // The rows the file does not reach are black, the colour of the zero bytes.
    const Surface& device = *copy;
    const int missing = bitmap.surface()->topDown() ? device.height() - 1 : 0;
    EXPECT_EQ(getPixel(device, 0, missing), makeArgb(0, 0, 0));
    const int read = bitmap.surface()->topDown() ? 0 : device.height() - 1;
    EXPECT_EQ(getPixel(device, 0, read), makeArgb(0x40, 0x40, 0x40));
  }
}

}  // namespace
}  // namespace tarvello
