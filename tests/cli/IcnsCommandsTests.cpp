// tarvello-icon with macOS icons: make writes them (read back by us, Pillow and icns2png),
// takes them as sources, and list, check and extract read them; unknown target names
// are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ToolRuns.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsRead.h"
#include "codecs/icns/IcnsRuns.h"
#include "codecs/icns/IcnsWrite.h"
#include "codecs/ico/Ico.h"
#include "codecs/png/PngWrite.h"
#include "icontool/Sources.h"
#include "support/Peers.h"
#include "support/Pictures.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Result;
using test::drawnArt;
using test::runIcon;

constexpr const char* kPython = "/usr/bin/python3";

// Joins each element's code text in file order, each followed by one space, so expected strings
// end in a space and 'TOC ', whose code itself ends in a space, is followed by two.
std::string codesOf(const Bytes& file) {
  std::string codes;
  for (const IcnsElement& element : requireIcnsLayout(file).elements) {
    codes += icnsCodeText(element.code) + " ";
  }
  return codes;
}

// Every image of the file as we decode it, by element code.
std::map<std::string, RgbaImage> ourImages(const Bytes& file) {
  // Walks by index rather than by element because decodeIcnsImage takes the layout and the index
  // of the element to decode.
  const IcnsLayout layout = requireIcnsLayout(file);
  std::map<std::string, RgbaImage> images;
  for (std::size_t i = 0; i < layout.elements.size(); ++i) {
    const std::optional<IcnsType> type = icnsType(layout.elements[i].code);
    // Only Picture and Rgb24 types are decoded; masks, the table and every other storage are
    // skipped, so the map never holds a mask.
    if (!type || (type->storage != IcnsStorage::Picture && type->storage != IcnsStorage::Rgb24)) {
      continue;
    }
    // Keyed by the type's code text, so if a file repeated a type, the later element would replace
    // the earlier one in the map.
    images[icnsCodeText(type->code)] = decodeIcnsImage(file, layout, i, {});
  }
  return images;
}

// Pillow's reading of every size it finds: "W H SCALE" and the RGBA bytes of each, with any
// warning Pillow gives turned into a failure.
constexpr const char* kPillowIcnsScript = R"(
import sys, warnings
warnings.simplefilter('error')
from PIL import Image
with Image.open(sys.argv[1]) as im, open(sys.argv[2], 'wb') as out:
    sizes = sorted(im.info['sizes'])
    out.write(b'%d\n' % len(sizes))
    for size in sizes:
        im.size = size
        im.load()
        picture = im.convert('RGBA')
        out.write(b'%d %d %d\n' % (size[0], size[1], size[2]))
        out.write(picture.tobytes())
)";

// One size as Pillow reports it: points is the side before density and scale the density, so the
// picture is points*scale pixels wide, e.g. 16 points at scale 2 is 32x32.
struct PillowSize {
  int points;
  int scale;
  test::PeerPicture picture;
};

// Runs the Pillow script into a dump in a temporary directory, then parses it: a count line, then
// for each size a "W H SCALE" line followed by its raw RGBA bytes.
std::vector<PillowSize> pillowSizes(const std::string& path) {
  test::TempDir dir;
  const std::string dump = dir.file("dump");
  const test::CommandResult run = test::runCommand({kPython, "-c", kPillowIcnsScript, path, dump});
  // A nonzero exit covers Pillow's warnings too, since the script turns every warning into an
  // error.
  if (run.status != 0) throw std::runtime_error("Pillow could not read " + path + ": " + run.output);
  std::ifstream in(dump, std::ios::binary);
  std::size_t count = 0;
  in >> count;
  in.get();
  std::vector<PillowSize> sizes(count);
  for (PillowSize& size : sizes) {
    int height = 0;
    in >> size.points >> height >> size.scale;
    // Consumes the newline after the scale so the raw read starts on the first pixel byte; without
    // it every picture would be shifted by one byte.
    in.get();
    // Pillow gives width and height in points, so both are multiplied by the scale: "256 256 2"
    // gives 512x512 and 512*512*4 = 1048576 bytes.
    size.picture.width = size.points * size.scale;
    size.picture.height = height * size.scale;
    size.picture.rgba.resize(static_cast<std::size_t>(size.picture.width) * size.picture.height * 4);
    in.read(reinterpret_cast<char*>(size.picture.rgba.data()),
            static_cast<std::streamsize>(size.picture.rgba.size()));
  }
  // Checked once after the loop: a failed parse or a short read leaves the stream failed, so a
  // dump cut anywhere is caught here.
  if (!in) throw std::runtime_error("Pillow's dump is cut short");
  return sizes;
}

class IcnsMake : public testing::Test {
 protected:
  // Draws art of sourceSide, writes it as art.png, runs "make OPTIONS art.png -o DIR/name" and
  // returns the written file; the checks use EXPECT, so the file is still read when make fails.
  Bytes make(const std::string& name, std::vector<std::string> options, int sourceSide = 1024) {
    const std::string source = dir.write("art.png", encodePng(drawnArt(sourceSide)));
    std::vector<std::string> arguments = {"make"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {source, "-o", dir.file(name)});
    const Result result = runIcon(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return test::readFile(dir.file(name));
  }

  test::TempDir dir;
};

TEST_F(IcnsMake, MacosSetByDefaultSmallestFirstWithEveryDensitysType) {
  const Bytes file = make("app.icns", {});
  // The two spaces after TOC come from its own trailing space; the order is by pixel side, and at
  // one side the classic type comes before the PNG types.
  EXPECT_EQ(codesOf(file), "TOC  is32 s8mk il32 l8mk ic11 ic12 ic07 ic08 ic13 ic09 ic14 ic10 ");
  // The 1024 source is taken untouched; two types of one side share one PNG stream.
  const std::map<std::string, RgbaImage> images = ourImages(file);
  // The 1024 source goes into ic10 pixel for pixel.
  EXPECT_EQ(images.at("ic10").rgba, drawnArt(1024).rgba);
  // ic08 (256) and ic13 (128 at 2x) both hold 256 pixels, as do il32 and ic11 at 32 pixels, so
  // each pair decodes to the same image.
  EXPECT_EQ(images.at("ic08").rgba, images.at("ic13").rgba);
  EXPECT_EQ(images.at("il32").rgba, images.at("ic11").rgba);
  EXPECT_EQ(images.at("is32").width, 16);
}

TEST_F(IcnsMake, AnyCaseOfTheNameAndSizesGivenInAnyOrder) {
  // The upper-case name is still taken as a macOS icon, and the repeated 48 gives only one
  // ih32/h8mk pair.
  const Bytes file = make("APP.ICNS", {"--sizes", "48,16,48"});
  EXPECT_EQ(codesOf(file), "TOC  is32 s8mk ih32 h8mk ");
  // Asking again for 16,48 in another order and without the repeat gives a byte-identical file, so
  // make sorts the sides and drops repeats before writing.
  EXPECT_EQ(make("again.icns", {"--sizes", "16,48"}), file);
}

TEST_F(IcnsMake, SmallSourceIsScaledUpWithAWarning) {
  const std::string source = dir.write("small.png", encodePng(drawnArt(100)));
  // Only 128 exceeds the 100 source, so only it is warned about; the warning names the target
  // file, not the source.
  const Result result = runIcon({"make", "--sizes", "64,128", source, "-o", dir.file("a.icns")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "tarvello-icon: " + dir.file("a.icns") +
                            ": warning: 128x128 is larger than every source (the largest is "
                            "100x100); it is scaled up.\n");
}

TEST_F(IcnsMake, PillowAndIcns2pngReadThePixelsWeWrote) {
  // Every side a macOS icon holds, so every type is written.
  const Bytes file = make("app.icns", {"--sizes", "16,32,48,64,128,256,512,1024"});
  const std::map<std::string, RgbaImage> ours = ourImages(file);
  const std::string path = dir.file("app.icns");

  // Pillow names each size by points and density and takes the first type it knows.
  const std::map<std::pair<int, int>, std::string> pillowTypes = {
      {{16, 1}, "is32"}, {{16, 2}, "ic11"}, {{32, 1}, "il32"},  {{32, 2}, "ic12"},
      {{48, 1}, "ih32"}, {{128, 1}, "ic07"}, {{128, 2}, "ic13"}, {{256, 1}, "ic08"},
      {{256, 2}, "ic14"}, {{512, 1}, "ic09"}, {{512, 2}, "ic10"}};
  // Pillow lists each size once, as eleven points/scale pairs; 64 pixels appears only as 32 at 2x
  // (ic12), and 1024 as 512 at 2x (ic10).
  const std::vector<PillowSize> pillow = pillowSizes(path);
  ASSERT_EQ(pillow.size(), pillowTypes.size());
  for (const PillowSize& size : pillow) {
    const std::string& code = pillowTypes.at({size.points, size.scale});
    const RgbaImage& expected = ours.at(code);
    EXPECT_EQ(size.picture.width, expected.width) << code;
    // EXPECT_TRUE on == keeps a failure from printing whole pixel buffers.
    EXPECT_TRUE(size.picture.rgba == expected.rgba) << code << " differs in Pillow";
  }

  // icns2png lists every element and decodes the classic types and those of 256 and up.
  const test::CommandResult listed = test::runCommand({"icns2png", "-l", path});
  EXPECT_EQ(listed.status, 0) << listed.output;
  // Fifteen is the table plus fourteen images and masks: is32, s8mk, il32, l8mk, ih32, h8mk and
  // the eight PNG types.
  EXPECT_NE(listed.output.find("15 elements total"), std::string::npos) << listed.output;
  const std::string out = dir.file("icns2png");
  std::filesystem::create_directory(out);
  const test::CommandResult extracted = test::runCommand({"icns2png", "-x", "-o", out, path});
  EXPECT_EQ(extracted.status, 0) << extracted.output;
  // icns2png names its outputs by pixel side and bit depth; only these six files are compared with
  // our decoding.
  const std::map<std::string, std::string> icns2pngFiles = {
      {"is32", "app_16x16x32.png"},   {"il32", "app_32x32x32.png"},
      {"ih32", "app_48x48x32.png"},   {"ic08", "app_256x256x32.png"},
      {"ic09", "app_512x512x32.png"}, {"ic10", "app_1024x1024x32.png"}};
  for (const auto& [code, name] : icns2pngFiles) {
    const std::string png = (std::filesystem::path(out) / name).string();
    ASSERT_TRUE(std::filesystem::exists(png)) << name << "\n" << extracted.output;
    // Each extracted PNG is read through Pillow, so the comparison does not depend on our own PNG
    // reader.
    const test::PeerPicture seen = test::pillowPicture(png);
    EXPECT_TRUE(seen.rgba == ours.at(code).rgba) << code << " differs in icns2png";
  }
}

TEST_F(IcnsMake, MacIconIsASourceOfEachOfItsSides) {
  // A 256 source with sides 16, 32 and 256 gives is32, il32, ic11, ic08 and ic13 with their masks.
  const Bytes first = make("app.icns", {"--sizes", "16,32,256"}, 256);
  // Made again from the macOS icon alone, each side is its picture of that side, untouched,
  // and the 128 is resampled from its 256.
  const Result result =
      runIcon({"make", "--sizes", "16,32,128,256", dir.file("app.icns"), "-o", dir.file("b.icns")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::map<std::string, RgbaImage> before = ourImages(first);
  const std::map<std::string, RgbaImage> after = ourImages(test::readFile(dir.file("b.icns")));
  // Every image the first file held comes through pixel for pixel into the second.
  for (const char* code : {"is32", "il32", "ic11", "ic08", "ic13"}) {
    EXPECT_EQ(after.at(code).rgba, before.at(code).rgba) << code;
  }
  // 128 was not in the first file, so ic07 exists only by resampling.
  EXPECT_EQ(after.at("ic07").width, 128);
}

// One refused command line: name becomes the test name, arguments follow "make", and any argument
// or message beginning with DIR/ is turned into a path in the test's temporary directory.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;  // after "tarvello-icon: "
};

// Lets googletest print a case by its name alone.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class IcnsMakeUsage : public testing::TestWithParam<UsageCase> {};

// The test never writes a.png, and each case expects only the usage message, exit status 2 and an
// empty directory, so no case may reach writing its target.
TEST_P(IcnsMakeUsage, IsRefusedWithExitTwoAndNothingWritten) {
  test::TempDir dir;
  std::vector<std::string> arguments = {"make"};
  for (const std::string& argument : GetParam().arguments) {
    // Only an argument that starts with DIR/ is rewritten; substr(4) drops the prefix and joins
    // the rest to the temporary directory.
    arguments.push_back(argument.starts_with("DIR/") ? dir.file(argument.substr(4)) : argument);
  }
  const Result result = runIcon(arguments);
  EXPECT_EQ(result.status, 2);
  std::string expected = "tarvello-icon: " + std::string(GetParam().message) + "\n";
  // Replaces only the first DIR/ in the message; each message here holds at most one.
  if (const std::size_t at = expected.find("DIR/"); at != std::string::npos) {
    expected.replace(at, 4, dir.path().string() + "/");
  }
  EXPECT_EQ(result.err, expected);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The lambda turns each case's name into the instantiated test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Lines, IcnsMakeUsage,
    testing::Values(
        UsageCase{"UnknownTargetName",
                  {"a.png", "-o", "DIR/app.png"},
                  "DIR/app.png: make writes only icons, cursors and macOS icons, names ending in "
                  ".ico, .cur or .icns."},
        UsageCase{"TargetWithoutExtension",
                  {"a.png", "-o", "DIR/app"},
                  "DIR/app: make writes only icons, cursors and macOS icons, names ending in "
                  ".ico, .cur or .icns."},
        UsageCase{"SideNoTypeHolds",
                  {"--sizes", "16,24", "a.png", "-o", "DIR/a.icns"},
                  "--sizes: '24' is not a side a macOS icon holds: 16, 32, 48, 64, 128, 256, "
                  "512 or 1024."},
        UsageCase{"PresetOfOtherSides",
                  {"--sizes", "windows", "a.png", "-o", "DIR/a.icns"},
                  "--sizes: 'windows' holds 20, not a side a macOS icon holds: 16, 32, 48, 64, "
                  "128, 256, 512 or 1024."},
        UsageCase{"MacosPresetInAnIcon",
                  {"--sizes", "macos", "a.png", "-o", "DIR/a.ico"},
                  "--sizes: 'macos' holds sides over 256, which only a macOS icon (.icns) "
                  "holds."},
        UsageCase{"LargeSideInAnIcon",
                  {"--sizes", "512", "a.png", "-o", "DIR/a.ico"},
                  "--sizes: '512' is not a side from 1 to 256."},
        UsageCase{"ClassicImagesInAMacIcon",
                  {"--classic", "a.png", "-o", "DIR/a.icns"},
                  "--classic: a macOS icon stores each size as its type asks."},
        UsageCase{"PngFromInAMacIcon",
                  {"--png-from", "32", "a.png", "-o", "DIR/a.icns"},
                  "--png-from: a macOS icon stores each size as its type asks."},
        UsageCase{"HotspotInAMacIcon",
                  {"--hotspot", "1,1", "a.png", "-o", "DIR/a.icns"},
                  "--hotspot: only a cursor, a TARGET ending in .cur, has one."}),
    [](const testing::TestParamInfo<UsageCase>& c) { return std::string(c.param.name); });

// ---- list, check and extract ----

void put(Bytes& out, std::uint32_t value) {
  // Writes the value big-endian, high byte first: 0x0000000C becomes 00 00 00 0C.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// A file of these elements behind a header of the true length, without a table.
Bytes icnsOf(const std::vector<IcnsChunk>& chunks) {
  Bytes body;
  for (const IcnsChunk& chunk : chunks) {
    put(body, chunk.code);
    // An element's length counts its own 8-byte code and length, so 4 bytes of data give a length
    // of 12.
    put(body, static_cast<std::uint32_t>(chunk.data.size() + 8));
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
  }
  Bytes file;
  put(file, kIcnsMagic);
  // The file length likewise counts the 8-byte magic and length, so it is the body plus 8.
  put(file, static_cast<std::uint32_t>(body.size() + 8));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

class IcnsInspect : public testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(IcnsInspect, ListNamesEachElementItsSizeDensityAndFormat) {
  // The fifth element holds only four bytes, which list reports as JPEG 2000, and ic08 holds a 512
  // PNG though its type is 256; list counts 6 elements because assembleIcns puts a table first.
  const Bytes file = assembleIcns({{icnsCode("is32"), packIcnsRgb(drawnArt(16), false)},
                                   {icnsCode("s8mk"), icnsMask(drawnArt(16))},
                                   {icnsCode("ic11"), encodePng(drawnArt(32))},
                                   {icnsCode("ic08"), encodePng(drawnArt(512))},
                                   {icnsCode("ic09"), {0xFF, 0x4F, 0xFF, 0x51}}});
  const std::string path = dir.write("a.icns", file);
  const Result result = runIcon({"list", path});
  EXPECT_EQ(result.status, 0) << result.err;
  const IcnsLayout layout = requireIcnsLayout(file);
  // Converts an element's layout into list's wording: the length less its 8-byte header is the
  // data size, and the offset plus 8 is where the data starts.
  auto at = [&](std::size_t i) {
    return std::to_string(layout.elements[i].length - 8) + " bytes at offset " +
           std::to_string(layout.elements[i].offset + 8);
  };
  EXPECT_EQ(result.out, path + ": macOS icon, 6 elements\n"
                        "  0: 'TOC ', table of contents, " + at(0) + "\n"
                        "  1: 'is32' 16x16, RLE, " + at(1) + "\n"
                        "  2: 's8mk' 16x16, mask, " + at(2) + "\n"
                        "  3: 'ic11' 32x32 (16x16@2x), PNG, " + at(3) + "\n"
                        "  4: 'ic08' 256x256, PNG of 512x512, " + at(4) + "\n"
                        "  5: 'ic09' 512x512, JPEG 2000, " + at(5) + "\n");

  const Result json = runIcon({"list", "--json", path});
  EXPECT_EQ(json.status, 0);
  // Parses list's JSON with Python: takes the first file's object and drops entry 0, the table;
  // "e['image'] and ..." gives the image width when an image object is present.
  const test::CommandResult parsed = test::runCommand(
      {kPython, "-c",
       "import json,sys; d=json.loads(sys.argv[1])[0]; "
       "print(d['type'], d['count'], [(e['code'], e['side'], e['scale'], e['format'], "
       "e['image'] and e['image']['width']) for e in d['entries']][1:])",
       json.out});
  // The ic08 entry reports side 256 but an image width of 512, so side follows the type and width
  // follows the stored picture.
  EXPECT_EQ(parsed.output,
            "macOS icon 6 [('is32', 16, 1, 'RLE', 16), ('s8mk', 16, 1, 'mask', 16), "
            "('ic11', 32, 2, 'PNG', 32), ('ic08', 256, 1, 'PNG', 512), "
            "('ic09', 512, 1, 'JPEG 2000', 512)]\n");
}

// One file for check: its bytes, the expected lines in order (each after "PATH: ") and the
// expected exit status.
struct CheckCase {
  const char* name;
  Bytes file;
  std::vector<std::string> findings;  // each line after "PATH: "
  int status;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class IcnsCheck : public testing::TestWithParam<CheckCase> {};

// check writes its findings to standard output; in these cases any error gives status 1, while
// warnings alone keep status 0.
TEST_P(IcnsCheck, ReportsWhatMakesReadersRefuseTheFile) {
  test::TempDir dir;
  const std::string path = dir.write("a.icns", GetParam().file);
  const Result result = runIcon({"check", path});
  std::string expected;
  for (const std::string& finding : GetParam().findings) expected += path + ": " + finding + "\n";
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, GetParam().status);
}

// Overwrites four bytes at the offset with the length, big-endian; the file is taken by value, so
// kSound itself stays unchanged.
Bytes withLength(Bytes file, std::size_t at, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return file;
}

const RgbaImage kArt16 = drawnArt(16);
// A file check finds nothing in: element 0 is the table that assembleIcns writes, followed by
// is32, its s8mk mask and a 128 PNG.
const Bytes kSound = assembleIcns({{icnsCode("is32"), packIcnsRgb(kArt16, false)},
                                   {icnsCode("s8mk"), icnsMask(kArt16)},
                                   {icnsCode("ic07"), encodePng(drawnArt(128))}});

// The is32 element's length including its 8-byte header, as the table records it.
const std::string kIs32Length = std::to_string(8 + packIcnsRgb(kArt16, false).size());

// Offsets used below: the file length sits at 4, the table's element header at 8 with its length
// at 12, and the table's first entry at 16.
const CheckCase kCheckCases[] = {
    {"Sound", kSound, {}, 0},
    {"DeclaredLengthPastTheFile",
     withLength(kSound, 4, static_cast<std::uint32_t>(kSound.size() + 10)),
     {"error: the header says the file is " + std::to_string(kSound.size() + 10) +
      " bytes, it has " + std::to_string(kSound.size()) + "."},
     1},
    {"ElementLengthPastTheEnd",
     withLength(kSound, 12, 1000000),
     {"error: element 'TOC ' at offset 8 says it is 1000000 bytes, past the end of the file at " +
          std::to_string(kSound.size()) + "."},
     1},
    {"ImageWithoutItsMask",
     icnsOf({{icnsCode("is32"), packIcnsRgb(kArt16, false)}}),
     {"error: element 0 'is32' has no 's8mk' mask."},
     1},
    {"MaskWithoutItsImage",
     icnsOf({{icnsCode("l8mk"), Bytes(1024, 255)}, {icnsCode("ic07"), encodePng(drawnArt(128))}}),
     {"warning: element 0 'l8mk' is a mask without an 'il32' image."},
     0},
    {"MaskOfTheWrongLength",
     icnsOf({{icnsCode("is32"), packIcnsRgb(kArt16, false)}, {icnsCode("s8mk"), Bytes(100, 0)}}),
     {"error: element 0 'is32': macOS icon image is not valid.",
      "error: element 1 's8mk' holds 100 bytes, a mask of 16x16 holds 256."},
     1},
    {"PngThatIsNotOne",
     icnsOf({{icnsCode("ic08"), {'P', 'N', 'G', 0, 1, 2}}}),
     {"error: element 0 'ic08' holds neither a PNG stream, JPEG 2000 nor ARGB runs."},
     1},
    {"PngDamaged",
     [] {
       Bytes png = encodePng(drawnArt(128));
       // Dropping the last 30 bytes leaves a stream that still starts as a PNG but cannot be
       // decoded, so check reports an invalid image rather than a foreign format.
       png.resize(png.size() - 30);
       return icnsOf({{icnsCode("ic07"), png}});
     }(),
     {"error: element 0 'ic07': macOS icon image is not valid."},
     1},
    {"PngOfAnotherSize",
     icnsOf({{icnsCode("ic07"), encodePng(drawnArt(64))}}),
     {"error: element 0 'ic07' holds a PNG image of 64x64, its type holds 128x128."},
     1},
    {"RunsThatStopShort",
     icnsOf({{icnsCode("is32"), {0xFF, 0}}, {icnsCode("s8mk"), icnsMask(kArt16)}}),
     {"error: element 0 'is32': macOS icon image is not valid."},
     1},
    {"It32WithoutZeroes",
     [] {
       Bytes runs = packIcnsRgb(drawnArt(128), true);
       // it32 data must open with four zero bytes, so setting only the first to 1 gives exactly
       // that finding.
       runs[0] = 1;
       return icnsOf({{icnsCode("it32"), runs}, {icnsCode("t8mk"), icnsMask(drawnArt(128))}});
     }(),
     {"error: element 0 'it32' does not start with four zero bytes."},
     1},
    {"TableThatListsOtherElements",
     [] {
       Bytes file = kSound;
       // Byte 19 is the last character of the table entry's code, so the entry names 'is33' while
       // the element that follows is 'is32' of the same length.
       file[16 + 3] = '3';  // the table's first entry says 'is33'
       return file;
     }(),
     {"error: element 0 'TOC ' lists 'is33' of " + kIs32Length +
      " bytes where the file holds 'is32' of " + kIs32Length + "."},
     1},
    {"Jpeg2000OnlyTheDesktopReads",
     icnsOf({{icnsCode("ic09"), {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10}}}),
     {"warning: element 0 'ic09' is JPEG 2000, which only the desktop itself reads."},
     0},
    {"TypeGivenTwice",
     icnsOf({{icnsCode("ic07"), encodePng(drawnArt(128))}, {icnsCode("ic07"), encodePng(drawnArt(128))}}),
     {"warning: element 1 'ic07' repeats the type of element 0."},
     0},
    {"BytesAfterTheDeclaredLength",
     [] {
       Bytes file = kSound;
       // Three bytes beyond the length the header declares are only a warning.
       file.insert(file.end(), {1, 2, 3});
       return file;
     }(),
     {"warning: the header declares " + std::to_string(kSound.size()) + " bytes, 3 more follow."},
     0},
    {"NoImage", icnsOf({{icnsCode("icnV"), {0, 0, 0, 0}}}), {"error: the file holds no image."}, 1},
};

// Each case runs under its own name.
INSTANTIATE_TEST_SUITE_P(Files, IcnsCheck, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& c) {
                           return std::string(c.param.name);
                         });

TEST(IcnsCheckStrict, WarningsFailOnlyWhenStrict) {
  test::TempDir dir;
  // The only element is a JPEG 2000 ic09, which yields a single warning: status 0 without --strict
  // and 1 with it.
  const std::string path = dir.write("a.icns", icnsOf({{icnsCode("ic09"), {0xFF, 0x4F, 0xFF, 0x51}}}));
  EXPECT_EQ(runIcon({"check", path}).status, 0);
  EXPECT_EQ(runIcon({"check", "--strict", path}).status, 1);
}

TEST_F(IcnsInspect, MadeFilesHaveNoFindingsAndExtractGivesEveryImage) {
  const std::string source = dir.write("art.png", encodePng(drawnArt(1024)));
  const std::string path = dir.file("app.icns");
  ASSERT_EQ(runIcon({"make", source, "-o", path}).status, 0);
  // A file from make with the default macOS set must pass even a strict check with no lines at
  // all.
  const Result checked = runIcon({"check", "--strict", path});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, "");

  const std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  const Result all = runIcon({"extract", "-d", out, path});
  EXPECT_EQ(all.status, 0) << all.err;
  const std::map<std::string, RgbaImage> ours = ourImages(test::readFile(path));
  // Names are the stem, the element index, the pixel size and 32; indices 2 and 4 are missing
  // because they are masks, and the 16@2x ic11 is named by its 32 pixels.
  const std::vector<std::pair<std::string, std::string>> written = {
      {"is32", "app_1_16x16_32.png"},  {"il32", "app_3_32x32_32.png"},
      {"ic11", "app_5_32x32_32.png"},  {"ic12", "app_6_64x64_32.png"},
      {"ic07", "app_7_128x128_32.png"}, {"ic08", "app_8_256x256_32.png"},
      {"ic13", "app_9_256x256_32.png"}, {"ic09", "app_10_512x512_32.png"},
      {"ic14", "app_11_512x512_32.png"}, {"ic10", "app_12_1024x1024_32.png"}};
  std::string lines;
  for (const auto& [code, name] : written) {
    const std::string file = (std::filesystem::path(out) / name).string();
    lines += file + "\n";
    EXPECT_EQ(readPngRgba(test::readFile(file), {}).rgba, ours.at(code).rgba) << name;
  }
  // extract prints each written path on its own line, in element order.
  EXPECT_EQ(all.out, lines);

  const Result chosen = runIcon({"extract", "-d", out, "--entry", "smallest", path});
  // "smallest" picks only element 1, the 16-pixel is32.
  EXPECT_EQ(chosen.out, (std::filesystem::path(out) / "app_1_16x16_32.png").string() + "\n");
  // Element 2 is the s8mk mask, so naming it fails with status 1.
  const Result mask = runIcon({"extract", "-d", out, "--entry", "2", path});
  EXPECT_EQ(mask.status, 1);
  EXPECT_EQ(mask.err, "tarvello-icon: " + path + ": entry 2 is not an image.\n");
}

TEST_F(IcnsInspect, Jpeg2000IsListedButNotExtracted) {
  const std::string path =
      dir.write("j.icns", icnsOf({{icnsCode("ic09"), {0xFF, 0x4F, 0xFF, 0x51}},
                                  {icnsCode("ic07"), encodePng(drawnArt(128))}}));
  const Result result = runIcon({"extract", "-d", dir.path().string(), path});
  // The JPEG 2000 entry fails with status 1, yet the ic07 after it is still written as
  // j_1_128x128_32.png.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-icon: " + path + ": entry 0: " + kIcnsJpeg2000NotRead + ".\n");
  EXPECT_EQ(result.out, dir.file("j_1_128x128_32.png") + "\n");
}

}  // namespace
}  // namespace tarvello
