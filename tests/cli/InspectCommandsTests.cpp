// tarvello-icon list, check and extract: their lines and exit statuses on crafted files,
// and every public icon and cursor through all three, its images against the pictures
// independent readers and the reference renderings give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ToolRuns.h"
#include "cli/IconTool.h"
#include "cli/InspectCommands.h"
#include "codecs/bmp/AlphaBitmap.h"
#include "codecs/ico/Ico.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/Png.h"
#include "support/IcoBuilder.h"
#include "support/InspectFixtures.h"
#include "support/Peers.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::Result;
using test::runIcon;

class IconInspectCommand : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(IconInspectCommand, ListShowsEachEntryAndWhereDirectoryAndImageDisagree) {
  const std::string sound = dir.write("sound.ico", test::soundIcon());
  // The 300-pixel-wide PNG entry that a writer stored as its low byte.
  std::string wide;
  for (const test::BrokenIcon& icon : test::brokenIcons()) {
    if (icon.name == "size-above-255") wide = dir.write("wide.ico", icon.bytes);
  }
  std::vector<std::uint8_t> cursorBytes = test::soundIcon();
  cursorBytes[2] = 2;
  const std::string cursor = dir.write("arrow.cur", cursorBytes);

  const Result result = runIcon({"list", sound, wide, cursor});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The sound icon's PNG entry (entry 2) and where the images after it begin.
  const std::vector<std::uint8_t> soundBytes = test::soundIcon();
  const std::size_t pngBytes = readIconEntry(soundBytes, 2).dwBytesInRes;
  const std::string png = std::to_string(pngBytes);
  auto at = [](std::size_t offset) { return std::to_string(offset); };
  const std::size_t wideLast = 5494 + pngBytes + 2440 + 9640;
  EXPECT_EQ(result.out,
            sound + ": icon, 5 entries\n"
                    "  0: 16x16, 32 bpp, BMP, 1128 bytes at offset 86\n"
                    "  1: 32x32, 32 bpp, BMP, 4264 bytes at offset 1214\n"
                    "  2: 256x256, 32 bpp, PNG, " +
                png + " bytes at offset 5478\n  3: 24x24, 32 bpp, BMP, 2440 bytes at offset " +
                at(5478 + pngBytes) + "\n  4: 48x48, 32 bpp, BMP, 9640 bytes at offset " +
                at(5478 + pngBytes + 2440) + "\n" + wide +
                ": icon, 6 entries\n"
                "  0: 16x16, 32 bpp, BMP, 1128 bytes at offset 102\n"
                "  1: 32x32, 32 bpp, BMP, 4264 bytes at offset 1230\n"
                "  2: 256x256, 32 bpp, PNG, " +
                png + " bytes at offset 5494\n  3: 24x24, 32 bpp, BMP, 2440 bytes at offset " +
                at(5494 + pngBytes) + "\n  4: 48x48, 32 bpp, BMP, 9640 bytes at offset " +
                at(5494 + pngBytes + 2440) +
                "\n  5: 44x64 in the directory, 300x64 in the image, 32 bpp, PNG, " +
                at(test::readFile(wide).size() - wideLast) + " bytes at offset " + at(wideLast) +
                "\n" + cursor +
                ": cursor, 5 entries\n"
                "  0: 16x16, 32 bpp, BMP, 1128 bytes at offset 86, hotspot 1,32\n"
                "  1: 32x32, 32 bpp, BMP, 4264 bytes at offset 1214, hotspot 1,32\n"
                "  2: 256x256, 32 bpp, PNG, " +
                png + " bytes at offset 5478, hotspot 1,32\n  3: 24x24, 32 bpp, BMP, 2440 bytes " +
                "at offset " + at(5478 + pngBytes) +
                ", hotspot 1,32\n  4: 48x48, 32 bpp, BMP, 9640 bytes at offset " +
                at(5478 + pngBytes + 2440) + ", hotspot 1,32\n");
}

TEST_F(IconInspectCommand, ListJsonIsOneDocumentThatPythonReads) {
  const std::string sound = dir.write("sound \"quoted\".ico", test::soundIcon());
  std::vector<std::uint8_t> cursorBytes = test::soundIcon();
  cursorBytes[2] = 2;
  const std::string cursor = dir.write("arrow.cur", cursorBytes);
  const std::string notIcon = dir.write("photo.ico", {'B', 'M', 0, 0, 0, 0, 0, 0});
  const Result result = runIcon({"list", "--json", sound, notIcon, cursor});
  EXPECT_EQ(result.status, 1);  // the bitmap is reported, the others listed
  EXPECT_EQ(result.err,
            "tarvello-icon: " + notIcon + ": not an icon or cursor: it is a BMP picture.\n");
  const std::string json = dir.write("list.json", {result.out.begin(), result.out.end()});
  // An independent parser reads the document back, and the keys keep their order.
  const test::CommandResult parsed = test::runCommand(
      {"/usr/bin/python3", "-c",
       "import json,sys; d=json.load(open(sys.argv[1])); "
       "print(len(d), d[0]['file'].endswith('\"quoted\".ico'), list(d[0]['entries'][2]), "
       "d[0]['entries'][2]['image'], d[1]['type'], d[1]['entries'][0]['directory'])",
       json});
  ASSERT_EQ(parsed.status, 0) << parsed.output << result.out;
  EXPECT_EQ(parsed.output,
            "2 True ['index', 'directory', 'image', 'bitsPerPixel', 'format', 'bytes', 'offset'] "
            "{'width': 256, 'height': 256} cursor "
            "{'width': 16, 'height': 16, 'colors': 0, 'hotspot': {'x': 1, 'y': 32}}\n");
}

TEST_F(IconInspectCommand, CheckExitStatusFollowsErrorsWarningsAndStrict) {
  std::string error;
  std::string warning;
  for (const test::BrokenIcon& icon : test::brokenIcons()) {
    if (icon.name == "height-negative") error = dir.write("negative.ico", icon.bytes);
    if (icon.name == "no-256") warning = dir.write("small.ico", icon.bytes);
  }
  const std::string sound = dir.write("sound.ico", test::soundIcon());

  const Result clean = runIcon({"check", sound});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
  const Result warned = runIcon({"check", warning, sound});
  EXPECT_EQ(warned.status, 0);
  const std::string no256 =
      ": warning: no entry of 256x256, of the sizes Windows shows an application icon at (16, "
      "24, 32, 48 and 256); it stretches another entry there.\n";
  EXPECT_EQ(warned.out, warning + no256);
  EXPECT_EQ(runIcon({"check", "--strict", warning}).status, 1);
  EXPECT_EQ(runIcon({"check", sound, "--strict"}).status, 0);

  const std::string missing = dir.file("missing.ico");
  const Result failed = runIcon({"check", error, missing, warning});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, error +
                            ": error: entry 0: the bitmap header's height is -32; an icon "
                            "image's height is positive.\n" +
                            warning + no256);
  EXPECT_EQ(failed.err.rfind("tarvello-icon: " + missing + ": Cannot open file", 0), 0u);
}

// The usage errors of both programs are in tests/cli/UsageTests.cpp.
TEST_F(IconInspectCommand, Help) {
  for (const char* command : {"list", "check", "extract"}) {
    const Result help = runIcon({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: tarvello-icon ") + command, 0), 0u);
  }
  EXPECT_NE(runIcon({"--help"}).out.find("  extract"), std::string::npos);
}

TEST_F(IconInspectCommand, ExtractWritesEveryEntryOrTheChosenOne) {
  // A 2x1 picture: opaque red beside half-transparent green.
  test::IcoEntry small;
  small.width = 2;
  small.height = 1;
  small.data = test::DibImage(2, 1, 32).pixel(0, 0, 0xFFFF0000).pixel(1, 0, 0x8000FF00).build();
  test::IcoEntry large;
  large.width = large.height = 3;
  large.data = test::pngStream(3, 3, std::vector<Argb>(9, 0xFF0000FF));
  const std::string source =
      dir.write("two.ico", test::IcoBuilder().entry(small).entry(large).build());
  std::filesystem::create_directory(dir.file("out"));

  const Result all = runIcon({"extract", source, "-d", dir.file("out")});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out,
            dir.file("out/two_0_2x1_32.png") + "\n" + dir.file("out/two_1_3x3_32.png") + "\n");
  const std::vector<std::uint8_t> png = test::readFile(dir.file("out/two_0_2x1_32.png"));
  const RgbaImage image = decodePng(png, png.size(), limits::Limits::inForce());
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128}));

  const Result chosen =
      runIcon({"extract", "--format", "bmp", "--entry", "smallest", "-d", dir.file("out"), source});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.out, dir.file("out/two_0_2x1_32.bmp") + "\n");
  const test::PeerPicture bitmap = test::pillowPicture(dir.file("out/two_0_2x1_32.bmp"));
  EXPECT_EQ(bitmap.rgba, image.rgba);

  const Result none = runIcon({"extract", "--entry", "16x16", "-d", dir.file("out"), source});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "tarvello-icon: " + source + ": no entry of 16x16.\n");
  // An entry that cannot be decoded is reported; the others are still written.
  test::IcoEntry broken = small;
  broken.data = test::DibImage(2, 1, 32).heightField(-2).build();
  const std::string mixed =
      dir.write("mixed.ico", test::IcoBuilder().entry(broken).entry(large).build());
  const Result partly = runIcon({"extract", "-d", dir.file("out"), mixed});
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(partly.err, "tarvello-icon: " + mixed + ": entry 0: Icon image is not valid.\n");
  EXPECT_EQ(partly.out, dir.file("out/mixed_1_3x3_32.png") + "\n");
}

TEST_F(IconInspectCommand, ExtractedBitmapsAreTheWholePictureWrittenBottomUp) {
  // Rows kept once for a stretch that repeats them: stretches at the top, in the middle
  // and at the bottom, a row shown twice, rows that differ, translucent colours; as a
  // bitmap entry and as a PNG one, each written as the whole decoded picture is.
  const int side = 24;
  std::vector<Argb> pixels(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    const int band = y < 6 ? 0 : y < 8 ? y : y < 10 ? 8 : y < 17 ? 100 : y < 18 ? y : 200;
    for (int x = 0; x < side; ++x) {
      pixels[static_cast<std::size_t>(y) * side + x] =
          makeArgb(static_cast<std::uint8_t>(band + x), static_cast<std::uint8_t>(band * 3),
                   static_cast<std::uint8_t>(x * 9)) |
          (static_cast<std::uint32_t>(band == 100 ? 0x80 : 0xFF) << 24);
    }
  }
  test::IcoEntry asPng;
  asPng.width = asPng.height = side;
  asPng.data = test::pngStream(side, side, pixels);
  test::DibImage dib(side, side, 32);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) dib.pixel(x, y, pixels[static_cast<std::size_t>(y) * side + x]);
  }
  test::IcoEntry asBitmap;
  asBitmap.width = asBitmap.height = side;
  asBitmap.data = dib.build();
  const std::vector<std::uint8_t> icon = test::IcoBuilder().entry(asBitmap).entry(asPng).build();
  const std::string source = dir.write("bands.ico", icon);
  std::filesystem::create_directory(dir.file("bands"));
  const Result run = runIcon({"extract", "--format", "bmp", "-d", dir.file("bands"), source});
  ASSERT_EQ(run.status, 0) << run.err;
  const limits::Limits caps;
  for (std::size_t index = 0; index < 2; ++index) {
    const std::string written = dir.file("bands/bands_" + std::to_string(index) + "_24x24_32.bmp");
    const RgbaImage whole = decodeIconEntryRgba(icon, readIconEntry(icon, index), caps);
    EXPECT_EQ(test::readFile(written), encodeAlphaBitmap(whole)) << written;
  }
}

// A PNG entry of 64 x 300 whose rows all differ, in colour and in opacity.
std::vector<std::uint8_t> rowsDifferIcon() {
  const int width = 64;
  const int height = 300;
  std::vector<Argb> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[static_cast<std::size_t>(y) * width + x] =
          makeArgb(static_cast<std::uint8_t>(y), static_cast<std::uint8_t>((y >> 8) * 90 + x),
                   static_cast<std::uint8_t>(x * 3)) |
          (static_cast<std::uint32_t>(255 - y % 200) << 24);
    }
  }
  test::IcoEntry entry;
  entry.width = width;
  entry.height = 0;  // what a directory says of a side past 255
  entry.data = test::pngStream(width, height, pixels);
  return test::IcoBuilder().entry(entry).build();
}

// The bitmap the whole decoded picture of the icon's only entry makes.
std::vector<std::uint8_t> wholePictureBitmap(const std::vector<std::uint8_t>& icon) {
  return encodeAlphaBitmap(decodeIconEntryRgba(icon, readIconEntry(icon, 0), limits::Limits()));
}

TEST_F(IconInspectCommand, ExtractedBitmapOfRowsThatAllDifferIsTheWholePictureWritten) {
  // Each row goes to its own place in the file as it is read, last row first in the file;
  // an older bitmap of another size at the target is replaced whole.
  const std::vector<std::uint8_t> icon = rowsDifferIcon();
  const std::string source = dir.write("rows.ico", icon);
  const std::string target = dir.write("rows_0_64x300_32.bmp", std::vector<std::uint8_t>(90000, 7));
  const Result run = runIcon({"extract", "--format", "bmp", "-d", dir.path().string(), source});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, target + "\n");
  EXPECT_EQ(test::readFile(target), wholePictureBitmap(icon));
}

TEST_F(IconInspectCommand, ExtractedBitmapThatFailsPartWayLeavesTheOldTargetAndNoTemporary) {
  // The rows are placed in the file being made as they are read; the PNG stream ends
  // part way through its rows, so that file must go and the old bitmap stay.
  std::vector<std::uint8_t> icon = rowsDifferIcon();
  const std::size_t png = readIconEntry(icon, 0).dwImageOffset;
  const std::size_t kept = (icon.size() - png) / 2;
  icon.resize(png + kept);
  icon[14] = static_cast<std::uint8_t>(kept);  // dwBytesInRes, little-endian
  icon[15] = static_cast<std::uint8_t>(kept >> 8);
  icon[16] = static_cast<std::uint8_t>(kept >> 16);
  icon[17] = 0;
  const std::string source = dir.write("rows.ico", icon);
  const std::vector<std::uint8_t> old(500, 7);
  const std::string target = dir.write("rows_0_64x300_32.bmp", old);
  const Result run = runIcon({"extract", "--format", "bmp", "-d", dir.path().string(), source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("tarvello-icon: " + source + ": entry 0: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(test::readFile(target), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rows.ico", "rows_0_64x300_32.bmp"}));
}

TEST_F(IconInspectCommand, ExtractedBitmapReachesAFifoTargetWhole) {
  // A FIFO takes bytes only in order, so the rows are read first and then written
  // bottom-up; the reader gets the same bytes a file would.
  const std::vector<std::uint8_t> icon = rowsDifferIcon();
  const std::string source = dir.write("rows.ico", icon);
  const std::string target = dir.file("rows_0_64x300_32.bmp");
  ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
  Result run{};
  std::thread extracting([&] {
    run = runIcon({"extract", "--format", "bmp", "-d", dir.path().string(), source});
    // Should the run end without opening the FIFO, this lets the reader's open return,
    // so the test fails on what it reads rather than waiting for ever.
    const int unblock = ::open(target.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
  });
  std::vector<std::uint8_t> got;
  const int reader = ::open(target.c_str(), O_RDONLY);
  if (reader >= 0) {
    std::uint8_t buffer[65536];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) {
      got.insert(got.end(), buffer, buffer + n);
    }
    ::close(reader);
  }
  extracting.join();
  ASSERT_GE(reader, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(got, wholePictureBitmap(icon));
  EXPECT_TRUE(std::filesystem::is_fifo(target));
}

// Icons that Pillow and ImageMagick write from one picture pass the check without error.
TEST_F(IconInspectCommand, PeerWrittenIconsHaveNoErrors) {
  std::vector<Argb> pixels(64 * 64);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = makeArgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 64), 90) |
                (i % 7 == 0 ? 0u : 0xFF000000u);
  }
  const std::vector<std::uint8_t> png = test::pngStream(64, 64, pixels);
  const std::string source = dir.write("source.png", png);
  const std::string pillow = dir.file("pillow.ico");
  const std::string magick = dir.file("magick.ico");
  const test::CommandResult byPillow = test::runCommand(
      {"/usr/bin/python3", "-c",
       "import sys; from PIL import Image; "
       "Image.open(sys.argv[1]).save(sys.argv[2], sizes=[(16,16),(32,32),(48,48),(256,256)])",
       source, pillow});
  ASSERT_EQ(byPillow.status, 0) << byPillow.output;
  const test::CommandResult byMagick =
      test::runCommand({"convert", source, "-define", "icon:auto-resize=256,48,32,16", magick});
  ASSERT_EQ(byMagick.status, 0) << byMagick.output;
  for (const std::string& path : {pillow, magick}) {
    const Result result = runIcon({"check", path});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find(": error:"), std::string::npos) << result.out;
  }
}

// What our own make writes passes the check: with every option that changes the entries,
// and with no warning at all where the full Windows set is made.
TEST_F(IconInspectCommand, IconsAndCursorsMadeHereHaveNoErrors) {
  std::vector<Argb> pixels(300 * 200);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = makeArgb(static_cast<std::uint8_t>(i % 300), static_cast<std::uint8_t>(i / 300), 40,
                         static_cast<std::uint8_t>((i * 7) % 256));
  }
  const std::string source = dir.write("wide.png", test::pngStream(300, 200, pixels));
  struct Made {
    std::vector<std::string> options;
    const char* target;
    bool strict;
  };
  for (const Made& made : {Made{{}, "windows.ico", true}, Made{{"--classic"}, "classic.ico", true},
                           Made{{"--png-from", "0", "--sizes", "favicon"}, "favicon.ico", false},
                           Made{{"--png-from", "32", "--sizes", "16,32,64"}, "small.ico", false},
                           Made{{"--sizes", "32,48", "--hotspot", "47,0"}, "arrow.cur", false}}) {
    std::vector<std::string> arguments{"make"};
    arguments.insert(arguments.end(), made.options.begin(), made.options.end());
    arguments.insert(arguments.end(), {source, "-o", dir.file(made.target)});
    const Result written = runIcon(arguments);
    ASSERT_EQ(written.status, 0) << written.err;
    const Result checked =
        runIcon(made.strict ? std::vector<std::string>{"check", "--strict", dir.file(made.target)}
                            : std::vector<std::string>{"check", dir.file(made.target)});
    EXPECT_EQ(checked.status, 0) << made.target << '\n' << checked.out;
    EXPECT_EQ(checked.out.find(": error:"), std::string::npos) << checked.out;
    if (made.strict) {
      EXPECT_EQ(checked.out, "") << made.target;
    }
  }
}

}  // namespace
}  // namespace tarvello

namespace tarvello {
namespace {

struct SideBySideCase {
  const char* name;
  std::vector<std::string> words;  // the subcommand and its options
};

void PrintTo(const SideBySideCase& c, std::ostream* out) { *out << c.name; }

class SideBySide : public testing::TestWithParam<SideBySideCase> {};

// Many files of different sizes, some broken or missing, so workers finish out of order:
// several workers print, write and exit exactly as one file after the other.
TEST_P(SideBySide, FilesSideBySideGiveWhatOneAfterTheOtherGives) {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(test::corpusDir() / "ico" / "mozilla")) {
    if (entry.path().extension() == ".ico") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 40u);
  files.resize(40);
  test::TempDir dir;
  files.insert(files.begin() + 7, dir.write("broken.ico", {0, 0, 1, 0, 9, 0}));
  files.insert(files.begin() + 19, dir.file("missing.ico"));

  auto runWith = [&](const char* jobs, const std::string& folder) {
    std::filesystem::create_directory(folder);
    std::vector<std::string> arguments = GetParam().words;
    if (arguments.front() == "extract") {
      arguments.push_back("-d");
      arguments.push_back(folder);
    }
    arguments.push_back("--jobs");
    arguments.push_back(jobs);
    arguments.insert(arguments.end(), files.begin(), files.end());
    Result result = runIcon(arguments);
    // Extracted paths name their folder; the rest of each line must agree.
    for (std::size_t at; (at = result.out.find(folder)) != std::string::npos;) {
      result.out.replace(at, folder.size(), "DIR");
    }
    return result;
  };
  const Result serial = runWith("1", dir.file("one"));
  const Result parallel = runWith("4", dir.file("four"));
  EXPECT_EQ(parallel.status, serial.status);
  EXPECT_EQ(parallel.out, serial.out);
  EXPECT_EQ(parallel.err, serial.err);
  EXPECT_NE(serial.err, "");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("one"))) {
    written.push_back(entry.path().filename().string());
    EXPECT_EQ(test::readFile(entry.path().string()),
              test::readFile(dir.file("four/" + written.back())))
        << written.back();
  }
  EXPECT_EQ(written.size(), static_cast<std::size_t>(std::distance(
                                std::filesystem::directory_iterator(dir.file("four")), {})));
}

INSTANTIATE_TEST_SUITE_P(Subcommands, SideBySide,
                         testing::Values(SideBySideCase{"list", {"list"}},
                                         SideBySideCase{"list_json", {"list", "--json"}},
                                         SideBySideCase{"check", {"check"}},
                                         SideBySideCase{"extract", {"extract", "--format", "bmp"}}),
                         [](const testing::TestParamInfo<SideBySideCase>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
}  // namespace tarvello
