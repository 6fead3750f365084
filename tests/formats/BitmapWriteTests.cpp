// Writing bitmap files at every display depth and in a file's own layout, sizing a new
// bitmap, and device copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/Bitmap.h"
#include "graphics/Display.h"
#include "base/Errors.h"
#include "support/BmpBuilder.h"
#include "support/ByteBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::BmpBuilder;
using test::ByteBuilder;
using test::pictureRows;
using test::rgbEntry;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<Argb>>;

constexpr Argb kWhite = makeArgb(255, 255, 255);
constexpr Argb kRed = makeArgb(255, 0, 0);
constexpr Argb kGreen = makeArgb(0, 255, 0);
constexpr Argb kBlue = makeArgb(0, 0, 255);

// Makes a display that differs from the default only in its depth. Tests pass it to ScopedDisplay
// before sizing a bitmap, and BothSidesGive... shows that a bitmap sized then takes this depth.
Display displayOfDepth(int depth) {
  Display display;
  display.bitsPerPixel = depth;
  return display;
}

// Height is set before width. HeightAloneMakesNoPixels shows that one side alone leaves the bitmap
// empty, so storage is made only when the second side is set.
TBitmap sized(int width, int height) {
  TBitmap bitmap;
  bitmap.SetHeight(height);
  bitmap.SetWidth(width);
  return bitmap;
}

// Reads the bytes into a fresh bitmap through a memory stream. Any exception from reading passes
// straight to the calling test.
TBitmap load(const Bytes& bytes) {
  MemoryStream stream(bytes);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  return bitmap;
}

// Returns exactly what SaveToStream wrote. An empty bitmap gives an empty vector.
Bytes save(TBitmap& bitmap) {
  MemoryStream stream;
  bitmap.SaveToStream(stream);
  return stream.bytes();
}

// Writes rows from the top, row 0 first, through the bitmap's canvas. writeRow gets a bare pointer
// with no length, so each inner vector must hold at least the bitmap's width.
void draw(TBitmap& bitmap, const Rows& rows) {
  Surface* canvas = bitmap.Canvas();
  for (std::size_t y = 0; y < rows.size(); ++y)
    writeRow(*canvas, static_cast<int>(y), rows[y].data());
}

// Takes at most `room` bytes in all.
class LimitedStream : public MemoryStream {
 public:
  explicit LimitedStream(std::size_t room) : room_(room) {}
  // Passes on at most room_ bytes and returns only that count, so the writer sees a short write.
  // Once room_ reaches 0, every later call writes nothing. For example, with room 13 and a 14-byte
  // header, 13 bytes are taken and room_ drops to 0.
  std::size_t write(const void* buffer, std::size_t count) override {
    std::size_t taken = std::min(count, room_);
    room_ -= taken;
    return MemoryStream::write(buffer, taken);
  }

 private:
  std::size_t room_;
};

// ---- Writing at the display depth -------------------------------------------------------

struct DepthCase {
  int depth;
  int width;
  int height;
  // These are the expected header fields. fileSize is offBits plus sizeImage, and offBits is 14 +
  // 40 plus four bytes per table entry.
  std::uint32_t fileSize;
  std::uint32_t offBits;
  std::uint32_t sizeImage;
  std::uint32_t clrUsed;
};

// gtest prints this when a case fails, in place of the struct's raw bytes.
void PrintTo(const DepthCase& c, std::ostream* out) { *out << "depth " << c.depth; }

// Rows are padded to four bytes. At 1 bit, a 5-pixel row needs 1 byte, padded to 4, so sizeImage
// is 4 × 3 = 12, offBits is 54 + 2 × 4 = 62 and fileSize is 74. At 8 bits, 5 bytes pad to 8,
// giving 24, and the 256-entry table puts offBits at 54 + 1024 = 1078.
const DepthCase kDepthCases[] = {
    {1, 5, 3, 74, 62, 12, 2},  {4, 5, 3, 130, 118, 12, 16}, {8, 5, 3, 1102, 1078, 24, 256},
    {16, 3, 2, 70, 54, 16, 0}, {24, 3, 1, 66, 54, 12, 0},   {32, 2, 2, 70, 54, 16, 0},
};

class BitmapWriteDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(BitmapWriteDepth, SizedBitmapIsWrittenWhiteWithTheDepthsHeader) {
  const DepthCase& c = GetParam();
  // The display depth decides the depth of the sized bitmap, and so of the written file.
  ScopedDisplay display(displayOfDepth(c.depth));
  TBitmap bitmap = sized(c.width, c.height);
  const Bytes file = save(bitmap);
  ASSERT_EQ(file.size(), c.fileSize);

  ByteBuilder header;
  // The file header holds the 'BM' signature, the total size, two zero reserved words and the
  // offset of the pixels.
  header.u16(0x4D42).u32(c.fileSize).u16(0).u16(0).u32(c.offBits);
  // The info header is 40 bytes with one plane. Its resolution fields and important-colour count
  // are expected to be zero.
  header.u32(40).i32(c.width).i32(c.height).u16(1).u16(static_cast<std::uint16_t>(c.depth));
  header.u32(BI_RGB).u32(c.sizeImage).i32(0).i32(0).u32(c.clrUsed).u32(0);
  // At 1 bit the table is black then white. Other depths expect the display's table, which must be
  // empty at 16, 24 and 32 bits because offBits there is 54.
  const std::vector<RGBQUAD> table =
      c.depth == 1 ? std::vector<RGBQUAD>{rgbEntry(0, 0, 0), rgbEntry(255, 255, 255)}
                   : displayColorTable(c.depth);
  // Each table entry is four bytes: blue, green, red, then a zero.
  for (const RGBQUAD& entry : table) {
    header.u8(entry.rgbBlue).u8(entry.rgbGreen).u8(entry.rgbRed).u8(0);
  }
  EXPECT_EQ(Bytes(file.begin(), file.begin() + c.offBits), header.build());

  // At every depth, the sized bitmap reads back as all white.
  EXPECT_EQ(pictureRows(*load(file).surface()),
            Rows(static_cast<std::size_t>(c.height),
                 std::vector<Argb>(static_cast<std::size_t>(c.width), kWhite)));
  if (c.depth == 32) {
    // Blue, green, red and the fourth byte alike.
    EXPECT_TRUE(std::all_of(file.begin() + c.offBits, file.end(), [](auto b) { return b == 255; }));
  }
  // Whole bytes past the last pixel of a row are padding, and padding is zero.
  const std::size_t stride = c.sizeImage / static_cast<std::size_t>(c.height);
  // A row spans sizeImage / height bytes, and its pixels use ceil(width × depth / 8) of them. At
  // 24 bits with width 3, 9 of the 12 bytes are used, so bytes 9 to 11 of each row must be zero.
  const std::size_t used = (static_cast<std::size_t>(c.width * c.depth) + 7) / 8;
  for (std::size_t row = 0; row < static_cast<std::size_t>(c.height); ++row) {
    for (std::size_t i = used; i < stride; ++i) EXPECT_EQ(file[c.offBits + row * stride + i], 0);
  }
}

// Case names such as Depth8 come from the depth alone, so each depth may appear only once in
// kDepthCases.
INSTANTIATE_TEST_SUITE_P(Depths, BitmapWriteDepth, testing::ValuesIn(kDepthCases),
                         [](const auto& c) { return "Depth" + std::to_string(c.param.depth); });

TEST(BitmapWrite, DrawnPictureIsWrittenBottomRowFirst) {
  // The top row is red then green; the bottom row is blue then white.
  const Rows picture = {{kRed, kGreen}, {kBlue, kWhite}};
  // These are the bytes after the 54 header bytes, bottom row first, each pixel as blue, green,
  // red. At 32 bits, blue is 255,0,0,255 and red is 0,0,255,255. At 24 bits, each 6-byte row gets
  // two zero bytes to reach 8.
  const std::vector<std::pair<int, Bytes>> expected = {
      {32, {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255}},
      {24, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
  };
  for (const auto& [depth, pixels] : expected) {
    ScopedDisplay display(displayOfDepth(depth));
    TBitmap bitmap = sized(2, 2);
    draw(bitmap, picture);
    const Bytes file = save(bitmap);
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), pixels) << depth;
  }
}

TEST(BitmapWrite, RunLengthPictureIsWrittenAtTheDisplayDepth) {
  ScopedDisplay display(displayOfDepth(32));
  // The RLE8 data 2,1 is a run of two pixels of entry 1, and 0,1 ends the picture.
  TBitmap bitmap = load(BmpBuilder()
                            .width(2)
                            .height(1)
                            .bits(8)
                            .compression(BI_RLE8)
                            .sizeImage(4)
                            .clrUsed(2)
                            .colors({rgbEntry(10, 20, 30), rgbEntry(40, 50, 60)})
                            .pixels({2, 1, 0, 1})
                            .build());
  // A picture decoded from run-length data is held in device layout, so it is saved at the display
  // depth rather than in its own compressed form.
  ASSERT_TRUE(bitmap.isDeviceLayout());
  const Bytes file = save(bitmap);
  // The file is 54 header bytes plus 8 pixel bytes, with no table. Both pixels are entry 1,
  // written as 60, 50, 40 and a fourth byte of 255.
  ASSERT_EQ(file.size(), 62u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{60, 50, 40, 255, 60, 50, 40, 255}));
}

TEST(BitmapWrite, ShortWriteFailsAtAnyPart) {
  ScopedDisplay display(displayOfDepth(32));
  TBitmap bitmap = sized(2, 2);
  // The 70-byte file is 14 file-header bytes, 40 info-header bytes and 16 pixel bytes. The rooms
  // cut it before anything, one byte short of and just past each header, and one byte short of the
  // end.
  for (std::size_t room : {0, 13, 14, 53, 54, 69}) {
    LimitedStream stream(room);
    try {
      bitmap.SaveToStream(stream);
      ADD_FAILURE() << "a stream with room for " << room << " bytes took the file";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error");
    }
  }
}

TEST(BitmapWrite, DibCopyIsKeptBelow32BitsAndFollowsLaterDrawing) {
  for (int depth : {24, 32}) {
    ScopedDisplay display(displayOfDepth(depth));
    TBitmap bitmap = sized(1, 1);
    save(bitmap);
    // Below 32 bits, saving leaves behind a DIB copy at the display depth; at 32 bits no copy is
    // kept.
    const Surface* kept = bitmap.image().dibCopy.get();
    if (depth == 32) {
      EXPECT_EQ(kept, nullptr);
    } else {
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(kept->kind(), SurfaceKind::Dib);
      EXPECT_EQ(kept->bitsPerPixel(), depth);
    }
    // A copy kept from the first save must not hide what is drawn before the second.
    draw(bitmap, {{kRed}});
    // Red in the reread file shows the second save took the surface as drawn.
    EXPECT_EQ(pictureRows(*load(save(bitmap)).surface()), Rows{{kRed}}) << depth;
  }
}

// ---- Writing a file's own layout --------------------------------------------------------

struct LayoutCase {
  const char* name;
  Bytes input;
  Bytes expected;
};

// Prints the case name in failure output.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

std::vector<LayoutCase> layoutCases() {
  std::vector<RGBQUAD> sixteen;
  for (int i = 0; i < 16; ++i) {
    // These are sixteen entries that differ only in their first component.
    sixteen.push_back(rgbEntry(static_cast<std::uint8_t>(i * 16), 7, 200));
  }
  std::vector<RGBQUAD> full;
  for (int i = 0; i < 256; ++i) full.push_back(rgbEntry(static_cast<std::uint8_t>(i), 1, 2));
  // What reading fills in (image size, colours used) is set outright, so a file written
  // back must be the same file byte for byte.
  const BmpBuilder sixteenColours = BmpBuilder()
                                        .width(3)
                                        .height(-2)
                                        .bits(8)
                                        .sizeImage(8)
                                        .resolution(3780, 1890)
                                        .clrUsed(16)
                                        .clrImportant(5)
                                        .colors(sixteen)
                                        .pixels({1, 2, 3, 0, 15, 14, 13, 0});
  // This is a 16-bit BI_BITFIELDS file carrying three masks. sizeImage 4 is two 2-byte pixels in
  // one row.
  const BmpBuilder bitfields = BmpBuilder()
                                   .width(2)
                                   .height(1)
                                   .bits(16)
                                   .compression(BI_BITFIELDS)
                                   .sizeImage(4)
                                   .masks(0xF800, 0x07E0, 0x001F)
                                   .pixels({0x00, 0xF8, 0x1F, 0x00});
  // Nine 1-bit pixels take two bytes, padded to four, so two rows give sizeImage 8.
  const BmpBuilder monochrome = BmpBuilder()
                                    .width(9)
                                    .height(2)
                                    .bits(1)
                                    .sizeImage(8)
                                    .clrUsed(2)
                                    .colors({rgbEntry(9, 8, 7), rgbEntry(1, 2, 3)})
                                    .pixels({0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0});
  // A 32-bit file with no table; its fourth pixel byte of 0 must survive the round trip.
  const BmpBuilder trueColour =
      BmpBuilder().width(1).height(1).bits(32).sizeImage(4).pixels({10, 20, 30, 0});
  // One 8-bit row of two pixels, padded to four bytes.
  const Bytes corePixels = {4, 250, 0, 0};
  return {
      {"EightBitsSixteenColoursTopDown", sixteenColours.build(), sixteenColours.build()},
      {"BitfieldsWithMasks", bitfields.build(), bitfields.build()},
      {"OneBit", monochrome.build(), monochrome.build()},
      {"ThirtyTwoBits", trueColour.build(), trueColour.build()},
      // A core-header file is written with an info header and four-byte entries.
      {"CoreHeader",
       BmpBuilder().header(12).width(2).height(1).bits(8).colors(full).pixels(corePixels).build(),
       BmpBuilder()
           .width(2)
           .height(1)
           .bits(8)
           .sizeImage(4)
           .clrUsed(256)
           .colors(full)
           .pixels(corePixels)
           .build()},
  };
}

class BitmapWriteLayout : public testing::TestWithParam<LayoutCase> {};

// A file that is read and saved without drawing keeps its own layout. Sized and run-length bitmaps
// are instead written at the display depth.
TEST_P(BitmapWriteLayout, FileReadIsWrittenInItsOwnLayout) {
  TBitmap bitmap = load(GetParam().input);
  EXPECT_EQ(save(bitmap), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BitmapWriteLayout, testing::ValuesIn(layoutCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(BitmapWrite, ThreeHundredColoursAreWrittenAsTheTableKept) {
  std::vector<RGBQUAD> table;
  // 300 entries, more than an 8-bit index can reach.
  for (int i = 0; i < 300; ++i) table.push_back(rgbEntry(static_cast<std::uint8_t>(i), 0, 0));
  TBitmap bitmap = load(BmpBuilder()
                            .width(1)
                            .height(1)
                            .bits(8)
                            .clrUsed(300)
                            .colors(table)
                            .pixels({200, 0, 0, 0})
                            .build());
  const Bytes file = save(bitmap);
  // 256 entries written, and bfOffBits and biClrUsed say so, so the file reads back whole.
  EXPECT_EQ(file.size(), 14u + 40 + 1024 + 4);
  // Index 200 selects entry 200, so the pixel read back is that entry's colour.
  EXPECT_EQ(pictureRows(*load(file).surface()), Rows{{makeArgb(200, 0, 0)}});
}

TEST(BitmapWrite, TrueColourFileWithAColourTableReadsBackWhole) {
  // A 24-bit file that lists ten colours before its pixels: they are no part of the
  // picture, and the written file must not announce colours it does not hold.
  std::vector<RGBQUAD> ten(10, rgbEntry(1, 2, 3));
  TBitmap bitmap = load(BmpBuilder()
                            .width(2)
                            .height(1)
                            .bits(24)
                            .clrUsed(10)
                            .colors(ten)
                            .pixels({10, 20, 30, 40, 50, 60, 0, 0})
                            .build());
  const Bytes file = save(bitmap);
  // The file is the two headers plus one 6-byte row padded to 8, with the ten entries left out.
  EXPECT_EQ(file.size(), 14u + 40 + 8);
  // The read-back picture is compared with the loaded one, whatever colours the dropped entries
  // held.
  EXPECT_EQ(pictureRows(*load(file).surface()), pictureRows(*bitmap.surface()));
}

// ---- Empty bitmaps and files ------------------------------------------------------------

TEST(BitmapWrite, EmptyBitmapWritesNothingAndReadsBackEmpty) {
  TBitmap empty;
  // A bitmap with no pixels writes zero bytes, both to a stream and, below, to a file.
  EXPECT_TRUE(save(empty).empty());

  test::TempDir dir;
  const std::string path = dir.file("empty.bmp");
  empty.SaveToFile(path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // This starts from a 1 × 1 picture, so the check shows that loading a zero-length file empties
  // the bitmap rather than leaving it as it was.
  TBitmap reread = sized(1, 1);
  reread.LoadFromFile(path);
  EXPECT_TRUE(reread.Empty());
}

TEST(BitmapWrite, SaveToFileReplacesAnExistingFile) {
  ScopedDisplay display(displayOfDepth(32));
  test::TempDir dir;
  // The 500 bytes are longer than the 70-byte output, so any tail left behind would make the
  // contents differ.
  const std::string path = dir.write("picture.bmp", Bytes(500, 0xEE));
  TBitmap bitmap = sized(2, 2);
  bitmap.SaveToFile(path);
  EXPECT_EQ(test::readFile(path), save(bitmap));
}

TEST(BitmapWrite, SaveToFileNamesAPathThatCannotBeCreated) {
  test::TempDir dir;
  // The folder is never made, so creating the file fails. The message quotes the path and appends
  // the system's text.
  const std::string path = dir.file("no-such-folder/picture.bmp");
  TBitmap bitmap = sized(2, 2);
  try {
    bitmap.SaveToFile(path);
    FAIL() << "saved into a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.message(), "Cannot create file \"" + path + "\". No such file or directory");
  }
}

// ---- Sizing ------------------------------------------------------------------------------

TEST(BitmapSizing, HeightAloneMakesNoPixels) {
  TBitmap bitmap;
  // Setting one side records it, as Height shows, but makes no storage.
  bitmap.SetHeight(3);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 3);
}

TEST(BitmapSizing, BothSidesGiveAWhiteDevicePictureAtTheDisplayDepth) {
  for (int depth : {1, 4, 8, 16, 24, 32}) {
    ScopedDisplay display(displayOfDepth(depth));
    TBitmap bitmap = sized(7, 3);
    ASSERT_FALSE(bitmap.Empty());
    EXPECT_TRUE(bitmap.isDeviceLayout());
    EXPECT_EQ(bitmap.surface()->bitsPerPixel(), depth);
    // Even at 1 and 4 bits, a newly sized picture reads as white.
    EXPECT_EQ(pictureRows(*bitmap.surface()), Rows(3, std::vector<Argb>(7, kWhite))) << depth;
  }
}

TEST(BitmapSizing, SettingASideToItsValueKeepsThePicture) {
  // Setting a side to its current value must not remake the storage, which would turn the red
  // pixel white again.
  TBitmap bitmap = sized(1, 1);
  draw(bitmap, {{kRed}});
  bitmap.SetWidth(1);
  bitmap.SetHeight(1);
  EXPECT_EQ(pictureRows(*bitmap.surface()), Rows{{kRed}});
}

TEST(BitmapSizing, StorageOverTheLimitsIsOutOfResourcesWithTheSystemsText) {
  TBitmap bitmap;
  // The height is kept without storage. Setting the width then attempts storage for 70000 rows,
  // and that attempt fails.
  bitmap.SetHeight(70000);
  try {
    bitmap.SetWidth(1);
    FAIL() << "storage made";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.message(), systemErrorText(12));
  }
  // A failed attempt leaves the bitmap empty rather than half made.
  EXPECT_TRUE(bitmap.Empty());
}

TEST(BitmapSizing, DrawingOnACopyLeavesTheOriginal) {
  TBitmap original = sized(1, 1);
  // The copy starts with the original's white pixel, and drawing on it must change only the copy.
  TBitmap copy = original;
  draw(copy, {{kBlue}});
  EXPECT_EQ(pictureRows(*original.surface()), Rows{{kWhite}});
  EXPECT_EQ(pictureRows(*copy.surface()), Rows{{kBlue}});
}

// ---- Device copies -----------------------------------------------------------------------

TEST(BitmapDeviceCopy, EmptyAndDeviceBitmapsServeThemselves) {
  // Both return nullptr: the first bitmap has nothing to copy, and the second is already in device
  // layout.
  EXPECT_EQ(TBitmap().deviceCopy(), nullptr);
  EXPECT_EQ(sized(2, 2).deviceCopy(), nullptr);
}

TEST(BitmapDeviceCopy, OneBitSourceKeepsItsTwoColoursAndIndexes) {
  // Two rows of nine 1-bit pixels, each row padded to four bytes.
  const Bytes pixels = {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0};
  TBitmap source = load(BmpBuilder()
                            .width(9)
                            .height(2)
                            .bits(1)
                            .colors({rgbEntry(200, 0, 0), rgbEntry(0, 0, 90)})
                            .pixels(pixels)
                            .build());
  // A 1-bit source gets a monochrome copy rather than one at the display depth, with the same
  // table and pixel indexes.
  std::unique_ptr<Surface> copy = source.deviceCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind(), SurfaceKind::Monochrome);
  EXPECT_EQ(copy->colorTable(), source.surface()->colorTable());
  EXPECT_EQ(pictureRows(*copy), pictureRows(*source.surface()));
  // The source's own bits stay exactly as loaded.
  EXPECT_EQ(Bytes(source.surface()->bits(), source.surface()->bits() + 8), pixels);
}

TEST(BitmapDeviceCopy, OtherSourcesTakeTheDisplayDepth) {
  std::vector<RGBQUAD> table = {rgbEntry(255, 0, 0), rgbEntry(0, 255, 0), rgbEntry(0, 0, 255)};
  // The sources are a paletted 8-bit file, a top-down 24-bit file and a 16-bit bitfields file, and
  // none of them loads in device layout.
  const std::vector<Bytes> sources = {
      BmpBuilder().width(3).height(1).bits(8).clrUsed(3).colors(table).pixels({2, 0, 1, 0}).build(),
      BmpBuilder().width(1).height(-2).bits(24).pixels({255, 0, 0, 0, 0, 0, 255, 0}).build(),
      BmpBuilder()
          .width(2)
          .height(1)
          .bits(16)
          .compression(BI_BITFIELDS)
          .masks(0xF800, 0x07E0, 0x001F)
          .pixels({0x00, 0xF8, 0xE0, 0x07})
          .build(),
  };
  for (const Bytes& file : sources) {
    TBitmap source = load(file);
    std::unique_ptr<Surface> copy = source.deviceCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind(), SurfaceKind::Device);
    // With no ScopedDisplay in this test, the expected depth is whatever the current display has.
    EXPECT_EQ(copy->bitsPerPixel(), currentDisplay().depth());
    EXPECT_EQ(pictureRows(*copy), pictureRows(*source.surface()));
    // Making a copy leaves the source in its file layout.
    EXPECT_FALSE(source.isDeviceLayout());
  }
}

}  // namespace
}  // namespace tarvello
