// tarvello-icon make: sources of every kind made into icons and cursors, the file read
// back by us and by the independent readers, the reports and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "ToolRuns.h"
#include "cli/IconTool.h"
#include "formats/IconFile.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/PngWrite.h"
#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"
#include "support/Peers.h"
#include "support/Pictures.h"
#include "support/PngBuilder.h"
#include "support/TestFiles.h"
#include "codecs/png/Png.h"

namespace tarvello {
namespace {

using test::Result;
using test::drawnArt;
using test::runIcon;

using Rgba = std::array<std::uint8_t, 4>;

// Reads the four RGBA bytes of one pixel from a row-major buffer at offset (y * width + x) * 4;
// for example, (1, 2) in a 4-wide image starts at byte 36. The cast to ptrdiff_t keeps the index
// arithmetic from being done in int.
Rgba pixelAt(const RgbaImage& image, int x, int y) {
  Rgba p{};
  std::copy_n(image.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + x) * 4, 4,
              p.begin());
  return p;
}

// One directory entry reduced to what the cases check. Equality is defaulted so whole vectors of
// facts can be compared with one ASSERT_EQ.
struct EntryFacts {
  int size;
  int bitCount;
  bool png;
  friend bool operator==(const EntryFacts&, const EntryFacts&) = default;
};

// Lets gtest print a mismatching entry as, for example, "256/32png" or "48/4".
std::ostream& operator<<(std::ostream& out, const EntryFacts& e) {
  return out << e.size << "/" << e.bitCount << (e.png ? "png" : "");
}

// Each directory entry's size, bit count and whether its data is a PNG stream.
std::vector<EntryFacts> entryFacts(const std::vector<std::uint8_t>& file) {
  std::vector<EntryFacts> facts;
  // The entry count is the little-endian word at bytes 4 and 5 of the icon directory, after the
  // reserved word and the type word.
  const std::size_t count = file[4] | file[5] << 8;
  for (std::size_t i = 0; i < count; ++i) {
    const ICONDIRENTRY entry = readIconEntry(file, i);
    // The entry's width() stands for its size, since every entry made here is square. Whether it
    // is a PNG is judged only by the signature at the entry's own data offset.
    facts.push_back({entry.width(), entry.wBitCount,
                     hasPngSignature(std::span(file).subspan(entry.dwImageOffset))});
  }
  return facts;
}

RgbaImage entryPicture(const std::vector<std::uint8_t>& file, std::size_t index) {
  // Decodes the entry under the limits in force, so the picture is read back the same way any
  // other icon file would be.
  return decodeIconEntryRgba(file, readIconEntry(file, index), limits::Limits::inForce());
}

// ---- Crafted sources ------------------------------------------------------------------

struct Pixel {
  // Index of the entry in directory order, which for made files is largest first.
  std::size_t entry;
  int x;
  int y;
  Rgba rgba;
};

// One crafted source: the files to write, the extra options for make, the directory expected in
// order, and a few probed pixels.
struct SourceCase {
  const char* name;
  // Writes the sources into the folder and returns their paths.
  std::function<std::vector<std::string>(const test::TempDir&)> sources;
  std::vector<std::string> options;
  std::vector<EntryFacts> entries;
  std::vector<Pixel> pixels;
  // When set, stderr must contain the upscaling warning; otherwise it must be empty.
  bool warns = false;
};

// Names each parameter in gtest output by its case name instead of dumping its lambda and vectors.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

// Narrows each int to a byte, so sample rows can be written as brace lists of plain numbers.
std::vector<std::uint8_t> row(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The height comes from the row count. The width has to be given, because how many bytes a row
// holds depends on the colour type and bit depth.
test::PngLayout png(int colorType, int bitDepth, std::vector<std::vector<std::uint8_t>> rows,
                    int width) {
  test::PngLayout layout;
  layout.width = width;
  layout.height = static_cast<int>(rows.size());
  layout.colorType = colorType;
  layout.bitDepth = bitDepth;
  layout.rows = std::move(rows);
  return layout;
}

// Builds a sources function that writes one file. The bytes are made anew each time it runs, into
// whichever folder the test passes.
auto writes(const char* name, std::function<std::vector<std::uint8_t>()> bytes) {
  return [name, bytes](const test::TempDir& dir) {
    return std::vector<std::string>{dir.write(name, bytes())};
  };
}

// A 4-bit image of one colour; `transparentCorner` masks its top-left pixel.
test::DibImage solid(int side, RGBQUAD color) {
  // Palette index 0 is the only colour, so every pixel takes `color`.
  test::DibImage image(side, side, 4);
  image.colors({color}).fill(0);
  return image;
}

const std::vector<SourceCase> kSourceCases = {
    {"GreyPng",
     writes("a.png",
            [] {
              // Colour type 0 at depth 8 is one grey byte per pixel, so (1, 0) is grey 77 at full
              // opacity.
              return test::pngFile(png(0, 8, {row({0, 77}), row({200, 255})}, 2));
            }),
     {"--sizes", "2"},
     {{2, 32, false}},
     {{0, 1, 0, {77, 77, 77, 255}}, {0, 0, 1, {200, 200, 200, 255}}}},
    {"Rgb16BitPng",
     writes("a.png",
            [] {
              // At depth 16 each channel is two bytes. Every pair here repeats one byte, so the
              // 8-bit result is 0x12, 0x34, 0xAB.
              return test::pngFile(png(2, 16, {row({0x12, 0x12, 0x34, 0x34, 0xAB, 0xAB})}, 1));
            }),
     {"--sizes", "1"},
     {{1, 32, false}},
     {{0, 0, 0, {0x12, 0x34, 0xAB, 255}}}},
    {"PalettePngWithTransparency",
     writes("a.png",
            [] {
              // At depth 4 one byte holds two indices, high nibble first: row 0x01 is indices 0
              // and 1, row 0x20 is 2 and 0. The palette holds three RGB triples, and the
              // transparency list gives each of them its alpha.
              test::PngLayout layout = png(3, 4, {row({0x01}), row({0x20})}, 2);
              layout.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
              layout.transparency = {255, 0, 100};
              return test::pngFile(layout);
            }),
     {"--sizes", "2"},
     {{2, 32, false}},
     // Index 1 has no opacity, so its colour is cleared; index 2 is soft.
     {{0, 0, 0, {10, 20, 30, 255}},
      {0, 1, 0, {0, 0, 0, 0}},
      {0, 0, 1, {70, 80, 90, 100}},
      {0, 1, 1, {10, 20, 30, 255}}}},
    {"InterlacedGreyAlphaPng",
     writes("a.png",
            [] {
              // Grey-alpha pixels: grey is x * 20 + y and alpha is 255 - 10y, so (3, 7) is 67 with
              // alpha 185. A 9 × 9 picture spans more than one 8 × 8 Adam7 tile.
              test::PngLayout layout = png(4, 8, {}, 9);
              for (int y = 0; y < 9; ++y) {
                std::vector<std::uint8_t> r;
                for (int x = 0; x < 9; ++x)
                  r.insert(r.end(), {static_cast<std::uint8_t>(x * 20 + y),
                                     static_cast<std::uint8_t>(255 - y * 10)});
                layout.rows.push_back(r);
              }
              // The rows were added after png() counted none, so the height must be set again
              // here.
              layout.height = 9;
              layout.interlaced = true;
              return test::pngFile(layout);
            }),
     {"--sizes", "9"},
     {{9, 32, false}},
     {{0, 8, 0, {160, 160, 160, 255}}, {0, 3, 7, {67, 67, 67, 185}}}},
    {"RgbaPngAsPngEntry",
     writes("a.png",
            [] {
              // A 2 × 1 picture set in a 2 × 2 square lands on the top row, offset (2 - 1) / 2 =
              // 0, and leaves the bottom row clear. With --png-from 2 the entry is a PNG. Pixel
              // (0, 0), with alpha 4, keeps its colour 1, 2, 3.
              return test::pngFile(png(6, 8, {row({1, 2, 3, 4, 5, 6, 7, 255})}, 2));
            }),
     {"--sizes", "2", "--png-from", "2"},
     {{2, 32, true}},
     {{0, 0, 1, {0, 0, 0, 0}}, {0, 0, 0, {1, 2, 3, 4}}, {0, 1, 0, {5, 6, 7, 255}}}},
    {"BitmapWithSoftAlpha",
     writes("a.bmp",
            [] {
              // Pixels are stored B, G, R, A, so the first pixel (30, 20, 10, 0x40) reads as RGBA
              // 10, 20, 30, 0x40. The alpha mask sits at header offset 52, and setting byte 55,
              // its top byte, makes it 0xFF000000. The third pixel has alpha 0, so its colour is
              // expected cleared.
              std::vector<std::uint8_t> file =
                  test::BmpBuilder()
                      .header(124)
                      .width(2)
                      .height(2)
                      .bits(32)
                      .compression(BI_BITFIELDS)
                      .masks(0x00FF0000, 0x0000FF00, 0x000000FF)
                      .pixels({30, 20, 10, 0x40, 3, 2, 1, 0xFF, 9, 9, 9, 0, 6, 5, 4, 0x80})
                      .build();
              // The alpha mask, after the red, green and blue ones.
              file[14 + 55] = 0xFF;
              return file;
            }),
     {"--sizes", "2", "--classic"},
     {{2, 32, false}},
     // Rows are stored bottom-up: the file's first pixels are the picture's bottom row.
     {{0, 0, 1, {10, 20, 30, 0x40}}, {0, 1, 0, {4, 5, 6, 0x80}}, {0, 0, 0, {0, 0, 0, 0}}}},
    {"IconEntriesAsArtOfTheirOwnSize",
     writes("a.ico",
            [] {
              // A red 16 × 16 and a blue 48 × 48, both at depth 4. With --classic each of the
              // three sizes yields 4-, 8- and 32-bit entries, nine in all, which is why entry 3 is
              // the 32 × 32 at depth 4.
              test::IcoBuilder icon;
              icon.image(solid(16, test::rgbEntry(250, 0, 0)), 16)
                  .image(solid(48, test::rgbEntry(0, 0, 250)), 16);
              return icon.build();
            }),
     {"--sizes", "48,32,16", "--classic"},
     {{48, 4, false},
      {48, 8, false},
      {48, 32, false},
      {32, 4, false},
      {32, 8, false},
      {32, 32, false},
      {16, 4, false},
      {16, 8, false},
      {16, 32, false}},
     // The 16 x 16 art stays red; 32 is made from the nearest larger art, the blue 48.
     {{0, 47, 47, {0, 0, 250, 255}},
      {3, 10, 10, {0, 0, 250, 255}},
      {6, 0, 0, {250, 0, 0, 255}},
      {8, 15, 15, {250, 0, 0, 255}}}},
    {"CursorKeepsSoftAlpha",
     writes("a.cur",
            [] {
              // Pixels are ARGB words: 0x40102030 is alpha 0x40 with R 0x10, G 0x20, B 0x30.
              test::DibImage image(2, 2, 32);
              image.fill(0x40102030).pixel(1, 0, 0xFFA0B0C0);
              test::IcoEntry entry;
              entry.width = 2;
              entry.height = 2;
              // The hotspot (1, 1) stands where an icon keeps planes and bit count: the
              // image's depth must come from its own header.
              entry.planes = 1;
              entry.bitCount = 1;
              entry.data = image.build();
              test::IcoBuilder cursor;
              // Directory type 2 marks the file as a cursor rather than an icon.
              cursor.type(2).entry(entry);
              return cursor.build();
            }),
     {"--sizes", "2"},
     {{2, 32, false}},
     {{0, 0, 0, {0x10, 0x20, 0x30, 0x40}}, {0, 1, 0, {0xA0, 0xB0, 0xC0, 0xFF}}}},
    {"NonSquareCentredOnTransparency",
     writes("a.png",
            [] {
              return test::pngFile(
                  png(2, 8, {row({1, 2, 3, 4, 5, 6}), row({7, 8, 9, 10, 11, 12})}, 2));
            }),
     {"--sizes", "2,1"},
     {{2, 32, false}, {1, 32, false}},
     // 2 x 2 rows over a 2-pixel-wide picture: already square. 1 x 1 averages all four.
     {{0, 1, 1, {10, 11, 12, 255}}}},
    {"TallPictureCentred",
     writes("a.png",
            [] {
              // A 1 × 4 column centred in a 4 × 4 square goes to column (4 - 1) / 2 = 1. Columns
              // 0, 2 and 3 stay fully transparent.
              test::PngLayout layout = png(2, 8, {}, 1);
              for (int y = 0; y < 4; ++y) layout.rows.push_back(row({50, 60, 70}));
              layout.height = 4;
              return test::pngFile(layout);
            }),
     {"--sizes", "4"},
     {{4, 32, false}},
     {{0, 0, 2, {0, 0, 0, 0}},
      {0, 1, 0, {50, 60, 70, 255}},
      {0, 1, 3, {50, 60, 70, 255}},
      {0, 2, 2, {0, 0, 0, 0}}}},
    {"OnePixelScaledUpWithAWarning",
     writes("a.png",
            [] {
              // Sixteen is larger than the one-pixel source, so it is scaled up and the warning is
              // expected. The 1 × 1 entry needs no warning.
              return test::pngFile(png(6, 8, {row({9, 99, 199, 255})}, 1));
            }),
     {"--sizes", "16,1"},
     {{16, 32, false}, {1, 32, false}},
     {{0, 0, 0, {9, 99, 199, 255}}, {0, 15, 15, {9, 99, 199, 255}}, {1, 0, 0, {9, 99, 199, 255}}},
     true},
    {"SuiteRgba32KeepsAlpha",
     [](const test::TempDir&) {
       // A file from the shared corpus, read in place rather than written into the folder.
       return std::vector<std::string>{test::corpusFile("bmpsuite/q/rgba32-1.bmp")};
     },
     {"--sizes", "127"},
     {{127, 32, false}},
     // 127 x 64 centred: 31 transparent rows above. Pixel (27, 21) has no opacity.
     {{0, 0, 0, {0, 0, 0, 0}}, {0, 0, 31, {255, 0, 0, 255}}, {0, 27, 52, {0, 0, 0, 0}}}},
    {"SuiteRgba32BitFieldsOf10Bits",
     [](const test::TempDir&) {
       // Pixel (126, 94) sits in the picture's last row, 31 + 63, after the 10-bit channels are
       // brought down to 8 bits.
       return std::vector<std::string>{test::corpusFile("bmpsuite/q/rgba32-1010102.bmp")};
     },
     {"--sizes", "127"},
     {{127, 32, false}},
     {{0, 0, 31, {255, 0, 0, 255}}, {0, 126, 94, {96, 96, 126, 255}}}},
};

// gtest builds a new fixture for each case, so every case gets its own empty folder.
class MakeSources : public testing::TestWithParam<SourceCase> {
 protected:
  test::TempDir dir;
};

TEST_P(MakeSources, GiveTheExpectedEntriesAndPixels) {
  const SourceCase& c = GetParam();
  std::vector<std::string> arguments = {"make"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  // Sources are written and named before -o, in the order the case returns them.
  for (const std::string& source : c.sources(dir)) arguments.push_back(source);
  const std::string target = dir.file("out.ico");
  arguments.insert(arguments.end(), {"-o", target});
  const Result result = runIcon(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  // The warning is found by its text anywhere in stderr, since it is prefixed with a name this
  // check does not fix.
  if (c.warns) {
    EXPECT_NE(result.err.find(": warning: 16x16 is larger than every source"), std::string::npos)
        << result.err;
  } else {
    EXPECT_EQ(result.err, "");
  }
  const std::vector<std::uint8_t> file = test::readFile(target);
  // Asserted, because the probed entry indices below mean nothing if the directory differs.
  ASSERT_EQ(entryFacts(file), c.entries);
  for (const Pixel& p : c.pixels) {
    // Each probe decodes its entry again. This is simple rather than fast, and the cases are
    // small.
    const RgbaImage picture = entryPicture(file, p.entry);
    EXPECT_EQ(pixelAt(picture, p.x, p.y), p.rgba)
        << "entry " << p.entry << " at " << p.x << "," << p.y;
  }
}

// The case name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Crafted, MakeSources, testing::ValuesIn(kSourceCases),
                         [](const testing::TestParamInfo<SourceCase>& c) { return c.param.name; });

// ---- What is written ------------------------------------------------------------------

class MakeOutput : public testing::Test {
 protected:
  // Makes the target from a 300 x 300 drawing and returns its bytes.
  std::vector<std::uint8_t> make(const std::string& name, std::vector<std::string> options) {
    // Every call rewrites art.png with the same 300 × 300 drawing, so different targets are made
    // from identical input.
    const std::string source = dir.write("art.png", encodePng(drawnArt(300)));
    std::vector<std::string> arguments = {"make"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {source, "-o", dir.file(name)});
    const Result result = runIcon(arguments);
    // EXPECT rather than ASSERT: a helper returning a value cannot use ASSERT, so the file is read
    // even after a failure.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return test::readFile(dir.file(name));
  }

  test::TempDir dir;
};

// With no options the default set holds eight sizes, largest first, and only the 256 entry is
// stored as PNG.
TEST_F(MakeOutput, WindowsSetByDefaultLargestFirstWith256AsPng) {
  const std::vector<std::uint8_t> file = make("a.ico", {});
  EXPECT_EQ(entryFacts(file), (std::vector<EntryFacts>{{256, 32, true},
                                                       {64, 32, false},
                                                       {48, 32, false},
                                                       {40, 32, false},
                                                       {32, 32, false},
                                                       {24, 32, false},
                                                       {20, 32, false},
                                                       {16, 32, false}}));
  // Byte 6 is the first entry's width byte, just after the 6-byte directory header.
  EXPECT_EQ(file[6], 0);  // 256 is stored as 0
  // The expectations show --png-from 0 giving no PNG entries, while --png-from 24 turns every size
  // from 24 up into PNG and leaves 16 as a bitmap.
  EXPECT_EQ(entryFacts(make("none.ico", {"--png-from", "0", "--sizes", "favicon"})),
            (std::vector<EntryFacts>{{48, 32, false}, {32, 32, false}, {16, 32, false}}));
  EXPECT_EQ(
      entryFacts(make("small.ico", {"--png-from", "24", "--sizes", "small"})),
      (std::vector<EntryFacts>{{48, 32, true}, {32, 32, true}, {24, 32, true}, {16, 32, false}}));
}

// Two runs with the same input must give identical bytes, for icons and for cursors with a hotspot
// alike.
TEST_F(MakeOutput, SameInputsGiveTheSameBytes) {
  const std::vector<std::string> options = {"--classic", "--png-from", "48"};
  const std::vector<std::uint8_t> first = make("a.ico", options);
  EXPECT_EQ(make("b.ico", options), first);
  EXPECT_EQ(make("a.cur", {"--hotspot", "3,4"}), make("b.cur", {"--hotspot", "3,4"}));
}

// The same options make an icon and a cursor; each is checked against icotool, Pillow and
// ImageMagick, entry by entry.
TEST_F(MakeOutput, IndependentReadersSeeWhatWeWrote) {
  const std::vector<std::string> options = {"--classic", "--png-from", "64", "--sizes", "windows"};
  const std::vector<std::uint8_t> icon = make("peers.ico", options);
  make("peers.cur", options);
  const std::vector<EntryFacts> facts = entryFacts(icon);
  ASSERT_EQ(facts.size(), 14u);
  for (const std::string name : {"peers.ico", "peers.cur"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const bool cursor = name == "peers.cur";
    const test::CommandResult icotool = test::icotoolList(path);
    EXPECT_EQ(icotool.status, 0) << icotool.output;
    EXPECT_EQ(icotool.output.find("warning"), std::string::npos) << icotool.output;
    // icotool lists one line per entry, so 14 newlines means 14 entries.
    EXPECT_EQ(std::count(icotool.output.begin(), icotool.output.end(), '\n'), 14) << icotool.output;
    // icotool tags each line with --icon or --cursor, so the other kind must not appear anywhere.
    EXPECT_EQ(icotool.output.find(cursor ? "--icon" : "--cursor"), std::string::npos);

    const std::vector<test::PeerPicture> pillow = test::pillowIconEntries(path);
    ASSERT_EQ(pillow.size(), facts.size());
    for (std::size_t i = 0; i < facts.size(); ++i) {
      SCOPED_TRACE(testing::PrintToString(facts[i]));
      // A cursor holds the icon's images; only its directory differs.
      const RgbaImage ours = entryPicture(icon, i);
      EXPECT_EQ(pillow[i].width, ours.width);
      // Pillow takes a bitmap image's depth from the directory, where a cursor keeps its
      // hotspot, and reads a cursor's bitmap images by their masks alone; only the size
      // and the PNG images can be held against ours there.
      if (!cursor || facts[i].png) {
        EXPECT_EQ(pillow[i].rgba, ours.rgba);
      }
      // ImageMagick is asked for entry i by index, and its pixels must match ours byte for byte,
      // cursor or not.
      const test::PeerPicture magick = test::imageMagickPicture(path, static_cast<int>(i));
      EXPECT_EQ(magick.width, ours.width);
      EXPECT_EQ(magick.rgba, ours.rgba);
    }
  }
}

// The hotspot is given at the largest size, 48, and scaled to each smaller one. For 32: 47 * 32 /
// 48 = 31.3 rounds to 31 and 10 * 32 / 48 = 6.7 rounds to 7. For 20: 19.6 rounds to 20 and is
// clamped to the last column, 19. For 16: 15.7 gives 15 after clamping, and 3.3 gives 3.
TEST_F(MakeOutput, CursorHotspotIsScaledRoundedAndClampedForEachSize) {
  const std::vector<std::uint8_t> file =
      make("a.cur", {"--sizes", "16,48,32,20", "--hotspot", "47,10"});
  // Byte 2 is the directory type; 2 is a cursor.
  EXPECT_EQ(file[2], 2);
  const std::vector<std::pair<int, int>> expected = {{47, 10}, {31, 7}, {19, 4}, {15, 3}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ICONDIRENTRY entry = readIconEntry(file, i);
    // In a cursor's entry the planes word holds the hotspot's X and the bit-count word holds its
    // Y.
    EXPECT_EQ(entry.wPlanes, expected[i].first) << i;
    EXPECT_EQ(entry.wBitCount, expected[i].second) << i;
  }
}

// ---- Reports --------------------------------------------------------------------------

struct UsageCase {
  // One refused command line and the exact message expected after the program prefix.
  const char* name;
  std::vector<std::string> arguments;
  const char* line;  // what follows "tarvello-icon: "
};
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class MakeUsage : public testing::TestWithParam<UsageCase> {};

// One line naming the word at fault, in the form every usage error of both programs has
// (tests/cli/UsageTests.cpp).
TEST_P(MakeUsage, IsRefusedWithExitTwoAndSaysWhy) {
  std::vector<std::string> arguments = {"make"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const Result result = runIcon(arguments);
  // Usage errors exit with 2, apart from the 1 used for files that cannot be read or written.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, std::string("tarvello-icon: ") + GetParam().line + "\n");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MakeUsage,
    testing::Values(UsageCase{"SizeOver256",
                              {"--sizes", "16,512", "a.png", "-o", "a.ico"},
                              "--sizes: '512' is not a side from 1 to 256."},
                    UsageCase{"SizeZero",
                              {"--sizes", "0", "a.png", "-o", "a.ico"},
                              "--sizes: '0' is not a side from 1 to 256."},
                    UsageCase{"SizeNotANumber",
                              {"--sizes", "16,,32", "a.png", "-o", "a.ico"},
                              "--sizes: '' is not a side from 1 to 256."},
                    UsageCase{"SizesWithoutAList",
                              {"a.png", "-o", "a.ico", "--sizes"},
                              "--sizes: takes sides from 1 to 256, comma-separated, or a preset."},
                    UsageCase{"NoTarget", {"a.png"}, "make: no -o TARGET given."},
                    UsageCase{"OutputWithoutATarget", {"a.png", "-o"}, "-o: takes a TARGET."},
                    UsageCase{"NoSource", {"-o", "a.ico"}, "make: no SOURCE given."},
                    UsageCase{"TwoTargets",
                              {"a.png", "-o", "a.ico", "--output", "b.ico"},
                              "--output: only one TARGET can be made."},
                    UsageCase{"HotspotOnIcon",
                              {"--hotspot", "1,1", "a.png", "-o", "a.ico"},
                              "--hotspot: only a cursor, a TARGET ending in .cur, has one."},
                    UsageCase{"NegativeHotspot",
                              {"--hotspot", "-1,0", "a.png", "-o", "a.cur"},
                              "--hotspot: takes X,Y, each 0 or more."},
                    UsageCase{"HotspotOfOneNumber",
                              {"--hotspot", "4", "a.png", "-o", "a.cur"},
                              "--hotspot: takes X,Y, each 0 or more."},
                    UsageCase{"NegativePngFrom",
                              {"--png-from", "-1", "a.png", "-o", "a.ico"},
                              "--png-from: takes a side of 0 or more."},
                    UsageCase{"UnknownOption",
                              {"--colours", "a.png", "-o", "a.ico"},
                              "--colours: unknown option."}),
    [](const testing::TestParamInfo<UsageCase>& c) { return c.param.name; });

// Both bad sources are reported, one line each, in argument order. The exit status is 1, and the
// existing target keeps its three bytes.
TEST(MakeFailures, EachUnreadableSourceIsOneLineAndNothingIsWritten) {
  test::TempDir dir;
  const std::string text = dir.write("notes.png", {'h', 'e', 'l', 'l', 'o'});
  const std::string missing = dir.file("missing.bmp");
  const std::string target = dir.write("keep.ico", {1, 2, 3});
  const Result result = runIcon({"make", text, missing, "-o", target});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-icon: " + text +
                            ": Not a bitmap, icon, macOS icon, PNG, JPEG, WebP or Windows program picture.\n"
                            "tarvello-icon: " +
                            missing + ": Cannot open file \"" + missing +
                            "\". No such file or directory.\n");
  EXPECT_EQ(test::readFile(target), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(MakeFailures, ClaimsTheFileCannotBackAreRefusedByMakeAndExtract) {
  // 62 bytes whose one bitmap entry claims 8192 x 8192: refused, naming what it lacks,
  // before anything of that size is made or written.
  test::TempDir dir;
  // TARVELLO_SOURCE_DIR must be defined at build time; the hostile file is read from the source
  // tree.
  const std::string claim = (std::filesystem::path(TARVELLO_SOURCE_DIR) /
                             "fuzz/hostile/ico-bitmap-claims-8192-squared.ico")
                                .string();
  // 268435496 is 8192 × 8192 × 4 + 40.
  const std::string lacks =
      "Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only 40 are left in the file.\n";
  const Result made = runIcon({"make", claim, "-o", dir.file("a.ico")});
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.err, "tarvello-icon: " + claim + ": " + lacks);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.ico")));
  const Result extracted = runIcon({"extract", "-d", dir.file(""), claim});
  EXPECT_EQ(extracted.status, 1);
  // extract reports the same lack, prefixed with the entry it was reading.
  EXPECT_EQ(extracted.err, "tarvello-icon: " + claim + ": entry 0: " + lacks);
  EXPECT_EQ(extracted.out, "");
}

// The damaged picture is the smaller side, so the requested size is made from it rather than from
// the good one: 8 over 16 for the 4 × 4 icon, and 32 over 64 for the 16 × 16 macOS icon.
TEST(MakeFailures, PixelsThatFailWhileBeingMadeNameTheirSource) {
  // A source's pixels are read as the icon is made, for icons and macOS icons alike;
  // damage found then is the source's, and is reported against it rather than against the
  // file being written.
  struct Case {
    const char* target;
    const char* size;
    int goodSide;
    int damagedSide;  // the smaller, so the size made is made from it
  };
  for (const Case& c : {Case{"a.ico", "4", 16, 8}, Case{"a.icns", "16", 64, 32}}) {
    SCOPED_TRACE(c.target);
    test::TempDir dir;
    std::vector<std::uint8_t> png = test::pngStream(
        c.damagedSide, c.damagedSide,
        std::vector<Argb>(static_cast<std::size_t>(c.damagedSide) * c.damagedSide, 0xFF336699));
    // The first row's filter byte, after the signature, the header chunk, the data chunk's
    // length and name, and the stored deflate block's own five bytes of header: a filter
    // PNG does not have, which only reading the pixels finds.
    constexpr std::size_t kFirstFilterByte = 8 + 25 + 8 + 2 + 5;
    // This confirms the layout assumed above, where the first filter byte is 0, before it is
    // replaced by 9. PNG defines filters only from 0 to 4.
    ASSERT_EQ(png[kFirstFilterByte], 0);
    png[kFirstFilterByte] = 9;
    const std::string good = dir.write("good.png", encodePng(drawnArt(c.goodSide)));
    const std::string damaged = dir.write("damaged.png", png);
    const std::string target = dir.file(c.target);
    const Result result = runIcon({"make", "--sizes", c.size, good, damaged, "-o", target});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tarvello-icon: " + damaged + ": PNG picture is not valid.\n");
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST(MakeFailures, TargetThatCannotBeWrittenIsNamed) {
  test::TempDir dir;
  const std::string source = dir.write("a.png", encodePng(drawnArt(8)));
  const std::string target = dir.file("no/such/folder/a.ico");
  const Result result = runIcon({"make", "--sizes", "8", source, "-o", target});
  EXPECT_EQ(result.status, 1);
  // Only the prefix is checked, since the rest of the line is the system's own message; rfind from
  // 0 succeeds only at the start.
  EXPECT_EQ(result.err.rfind("tarvello-icon: " + target + ": Cannot create file", 0), 0u)
      << result.err;
}

// Each make option must appear in make's help, and the top-level help must list the make command.
TEST(MakeHelp, ListsEveryOption) {
  const Result result = runIcon({"make", "--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* option : {"--sizes", "--png-from", "--classic", "--hotspot", "-o, --output"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  EXPECT_NE(runIcon({"--help"}).out.find("  make "), std::string::npos);
}

}  // namespace
}  // namespace tarvello
