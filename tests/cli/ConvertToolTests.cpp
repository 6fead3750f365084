// tarvello-convert: its two forms, its reports and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>

#include "ToolRuns.h"
#include "cli/ConvertTool.h"
#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::Result;
using test::runTool;

Argb plain(int x, int y) {
  return makeArgb(static_cast<std::uint8_t>(x * 3), 90, static_cast<std::uint8_t>(y * 3));
}

// Icon pixels, opaque, in two pictures that no conversion can mistake for each other.
Argb opaqueBlue(int, int) { return makeArgb(0, 0, 200, 255); }
Argb opaqueRed(int, int) { return makeArgb(200, 0, 0, 255); }
auto noMask = [](int, int) { return false; };

class CommandLineTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(CommandLineTest, ConvertsOneSourceToEveryTarget) {
  std::string source = dir.write("a.bmp", test::bitmapFile24(10, 6, plain));
  Result result = runTool({source, dir.file("a.ico"), dir.file("b.bmp"), dir.file("c")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(test::readFile(dir.file("a.ico")).size(), 126u + 8 * 6 + 4 * 6);
  // 32-bit bitmaps by default; no extension means a bitmap.
  EXPECT_EQ(test::readFile(dir.file("b.bmp")).size(), 54u + 40 * 6);
  EXPECT_EQ(test::readFile(dir.file("c")), test::readFile(dir.file("b.bmp")));
}

TEST_F(CommandLineTest, DepthAndIconSizeShapeTheOutput) {
  std::string source =
      dir.write("a.ico", test::iconFile32(16, 16, plain, [](int, int) { return false; }));
  Result result = runTool({"--depth", "24", "--icon-size", "20x10", source, dir.file("out.bmp")});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::uint8_t> file = test::readFile(dir.file("out.bmp"));
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file[18], 20);  // width
  EXPECT_EQ(file[22], 10);  // height
  EXPECT_EQ(file[28], 24);  // bits per pixel
}

TEST_F(CommandLineTest, FailedTargetDoesNotStopTheOthers) {
  std::string source = dir.write("a.bmp", test::bitmapFile24(4, 4, plain));
  std::string bad = dir.file("missing/x.ico");
  Result result = runTool({source, bad, dir.file("ok.ico")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-convert: " + bad + ": Cannot create file \"" + bad +
                            "\". No such file or directory.\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("ok.ico")));
}

TEST_F(CommandLineTest, ReportsSourcesThatCannotBeConverted) {
  std::string broken = dir.write("a.ico", {0, 0, 2, 0, 1, 0});
  std::string empty = dir.write("e.bmp", {});
  Result cursor = runTool({broken, dir.file("x.bmp")});
  EXPECT_EQ(cursor.status, 1);
  EXPECT_EQ(cursor.err, "tarvello-convert: " + broken + ": Icon image is not valid.\n");
  // A picture too large to store: the system error's two lines become one.
  std::string huge = dir.write("h.bmp", test::BmpBuilder().width(70000).height(1).bits(24).build());
  Result tooLarge = runTool({huge, dir.file("h.ico")});
  EXPECT_EQ(tooLarge.err,
            "tarvello-convert: " + huge + ": System Error.  Code: 12. Cannot allocate memory.\n");
  Result nothing = runTool({empty, dir.file("y.ico")});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "tarvello-convert: " + empty + ": nothing to convert.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("y.ico")));
}

TEST_F(CommandLineTest, BatchConvertsEachFileBesideItself) {
  std::string one = dir.write("one.bmp", test::bitmapFile24(3, 3, plain));
  std::string two = dir.write("two", test::bitmapFile24(3, 3, plain));  // no extension: an icon
  std::string three = dir.write("three.bmp", test::bitmapFile24(5, 2, plain));
  Result result = runTool({"--to", "ico", one, two, three});
  EXPECT_EQ(result.status, 1);  // "two" is read as an icon and is not one
  EXPECT_NE(result.err.find(two + ": Icon image is not valid."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("one.ico")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("two.ico")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("three.ico")));
}

// --to must never lose a picture the user still has: not the source itself, not a file
// an earlier source of the same run was just written to.
TEST_F(CommandLineTest, BatchNeverWritesOverItsOwnSourceOrAnEarlierTarget) {
  const std::vector<std::uint8_t> icon = test::iconFile32(16, 16, opaqueBlue, noMask);
  const std::string ico = dir.write("python.ico", icon);
  const std::string upper = dir.write("LOUD.ICO", icon);
  Result same = runTool({"--to", "ico", ico, upper});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, "tarvello-convert: " + ico + ": already a .ico file; left as it is.\n" +
                          "tarvello-convert: " + upper + ": already a .ico file; left as it is.\n");
  EXPECT_EQ(test::readFile(ico), icon);
  EXPECT_EQ(test::readFile(upper), icon);
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOUD.ico")));

  // Two sources of one name but their extensions: the first one's picture stays, one
  // worker or several, a target already there or not.
  const std::string png = dir.write("python.png", test::iconFile32(8, 8, opaqueRed, noMask));
  ASSERT_EQ(runTool({ico, dir.file("expected.bmp")}).status, 0);
  for (const char* jobs : {"1", "4", "4"}) {
    SCOPED_TRACE(jobs);
    Result twice = runTool({"--jobs", jobs, "--to", "bmp", ico, png});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "tarvello-convert: " + png + ": its target " + dir.file("python.bmp") +
                             " was written from " + ico + " in this run; not converted.\n");
    EXPECT_EQ(test::readFile(dir.file("python.bmp")), test::readFile(dir.file("expected.bmp")));
    std::filesystem::remove(dir.file(jobs == std::string("1") ? "none" : "python.bmp"));
  }
  // When the first cannot be converted, the target is the next one's to write.
  const std::string broken = dir.write("pic.ico", {0, 0, 1, 0});
  const std::string good = dir.write("pic.png", test::iconFile32(8, 8, opaqueRed, noMask));
  Result second = runTool({"--jobs", "4", "--to", "bmp", broken, good});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err.find(good), std::string::npos) << second.err;
  ASSERT_EQ(runTool({good, dir.file("pic-expected.bmp")}).status, 0);
  EXPECT_EQ(test::readFile(dir.file("pic.bmp")), test::readFile(dir.file("pic-expected.bmp")));

  // A target that is a link to the source is the source.
  std::filesystem::create_symlink("python.ico", dir.path() / "linked.ico");
  std::filesystem::create_symlink("python.ico", dir.path() / "linked.bmp");
  const std::string linked = dir.file("linked.ico");
  Result itself = runTool({"--to", "bmp", linked});
  EXPECT_EQ(itself.status, 1);
  EXPECT_EQ(itself.err, "tarvello-convert: " + linked + ": its target " + dir.file("linked.bmp") +
                            " is the same file; left as it is.\n");
  EXPECT_EQ(test::readFile(ico), icon);
}

TEST_F(CommandLineTest, BatchAddsTheExtensionToANameWithOnlyALeadingDot) {
  const std::string first = dir.write(".icon1", test::iconFile32(16, 16, opaqueBlue, noMask));
  const std::string second = dir.write(".icon2", test::iconFile32(16, 16, opaqueRed, noMask));
  Result result = runTool({"--to", "bmp", first, second});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file(".icon1.bmp")));
  EXPECT_TRUE(std::filesystem::exists(dir.file(".icon2.bmp")));
  EXPECT_NE(test::readFile(dir.file(".icon1.bmp")), test::readFile(dir.file(".icon2.bmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.file(".bmp")));
}

// A pipe has no size to ask for; its picture is read to its end all the same.
TEST_F(CommandLineTest, SourceThatIsAPipeIsReadWhole) {
  for (const std::vector<std::uint8_t>& picture :
       {test::bitmapFile24(10, 6, plain),
        test::iconFile32(16, 16, plain, [](int, int) { return false; })}) {
    const bool bitmap = picture[0] == 'B';
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], picture.data(), picture.size()),
              static_cast<ssize_t>(picture.size()));
    ::close(ends[1]);
    // /dev/fd/N names the pipe as a process substitution does; "x.bmp" there would not
    // fit, so a bitmap comes through a link whose name says so.
    std::string source = "/dev/fd/" + std::to_string(ends[0]);
    if (bitmap) {
      std::filesystem::create_symlink(source, dir.path() / "pipe.bmp");
      source = dir.file("pipe.bmp");
    }
    const std::string target = dir.file(bitmap ? "from-pipe.ico" : "from-pipe.bmp");
    Result result = runTool({source, target});
    ::close(ends[0]);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::uint8_t> written = test::readFile(target);
    EXPECT_EQ(written.size(), bitmap ? 126u + 8 * 6 + 4 * 6 : 54u + 32 * 32 * 4);
  }
}

// The pixel cap follows --max-pixels for the run, both ways, and is the default again
// after it. A 62-byte icon whose header claims 16384 x 16384 is refused by default and,
// with the cap raised, costs no more than its 32 x 32 entry.
TEST_F(CommandLineTest, MaxPixelsLowersOrRaisesTheCapForTheRun) {
  std::string source = dir.write("a.bmp", test::bitmapFile24(10, 6, plain));
  Result lowered = runTool({"--max-pixels", "59", source, dir.file("a.ico")});
  EXPECT_EQ(lowered.status, 1);
  EXPECT_EQ(lowered.err, "tarvello-convert: " + source +
                             ": Image of 10 x 6 pixels is over the limit of 59 pixels.\n");
  EXPECT_EQ(runTool({"--max-pixels", "60", source, dir.file("a.ico")}).status, 0);

  std::string claim = (std::filesystem::path(TARVELLO_SOURCE_DIR) /
                       "fuzz/hostile/ico-bitmap-claims-16384-squared.ico")
                          .string();
  Result byDefault = runTool({claim, dir.file("claim.bmp")});
  EXPECT_EQ(byDefault.status, 1);
  EXPECT_EQ(byDefault.err, "tarvello-convert: " + claim +
                               ": Image of 16384 x 16384 pixels is over the limit of 134217728 "
                               "pixels.\n");
  Result raised = runTool({"--max-pixels", "268435456", claim, dir.file("claim.bmp")});
  EXPECT_EQ(raised.status, 0) << raised.err;
  std::vector<std::uint8_t> file = test::readFile(dir.file("claim.bmp"));
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file[18], 32);  // width
  EXPECT_EQ(file[22], 32);  // height
}

TEST_F(CommandLineTest, ChosenEntryWhoseClaimTheFileCannotBackIsRefused) {
  // The chosen image is made at its own size; a header claiming 8192 x 8192 in a file of 62
  // bytes is refused naming what it lacks, and nothing is written.
  const std::string claim = (std::filesystem::path(TARVELLO_SOURCE_DIR) /
                             "fuzz/hostile/ico-bitmap-claims-8192-squared.ico")
                                .string();
  const Result result = runTool({"--entry", "largest", claim, dir.file("claim.bmp")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-convert: " + claim +
                            ": Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only "
                            "40 are left in the file.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("claim.bmp")));
}

// With --entry a source is read as far as its header, its directory and the chosen image
// go: an endless device is refused by its first bytes, and a pipe whose icon is followed
// by more than anything is read whole is read no further than the icon.
TEST_F(CommandLineTest, ChosenEntryReadsOnlyWhatTheImageNeeds) {
  const Result device = runTool({"--entry", "largest", "/dev/zero", dir.file("zero.bmp")});
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "tarvello-convert: /dev/zero: Icon image is not valid.\n");

  const std::vector<std::uint8_t> icon = test::iconFile32(16, 16, plain, noMask);
  const std::string followed = dir.write("followed.ico", icon);
  // Past the storage cap, without a byte on the disk.
  ASSERT_EQ(::truncate(followed.c_str(), std::int64_t{3} << 30), 0);
  const Result file = runTool({"--entry", "0", followed, dir.file("file.bmp")});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(test::readFile(dir.file("file.bmp")).size(), 54u + 16 * 16 * 4);
}

// The usage errors of both programs are in tests/cli/UsageTests.cpp.
TEST_F(CommandLineTest, HelpAndVersion) {
  Result help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tarvello-convert", 0), 0u);
  EXPECT_EQ(help.err, "");
  Result version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tarvello-convert 2.1\n");
}

// An icon of three images, each one colour: 16x16 red, 48x48 green, 24x24 blue.
std::vector<std::uint8_t> threeSizes() {
  auto colored = [](int side, std::uint32_t color) {
    test::IcoEntry entry;
    entry.width = entry.height = static_cast<std::uint8_t>(side);
    entry.data = test::DibImage(side, side, 32).fill(color).build();
    return entry;
  };
  return test::IcoBuilder()
      .entry(colored(16, 0xFFFF0000))
      .entry(colored(48, 0xFF00FF00))
      .entry(colored(24, 0xFF0000FF))
      .build();
}

struct EntryCase {
  std::vector<std::string> options;
  int side;             // of the bitmap written
  std::uint8_t bgr[3];  // its first pixel
};

void PrintTo(const EntryCase& c, std::ostream* out) {
  for (const std::string& option : c.options) *out << option << ' ';
}

class EntryOptionTest : public testing::TestWithParam<EntryCase> {
 protected:
  test::TempDir dir;
};

TEST_P(EntryOptionTest, ReadsTheChosenImageAtItsOwnSize) {
  const std::string source = dir.write("three.ico", threeSizes());
  std::vector<std::string> arguments = GetParam().options;
  arguments.push_back(source);
  arguments.push_back(dir.file("out.bmp"));
  const Result result = runTool(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::uint8_t> file = test::readFile(dir.file("out.bmp"));
  ASSERT_GE(file.size(), 58u);
  EXPECT_EQ(file[18], GetParam().side);
  EXPECT_EQ(file[22], GetParam().side);
  EXPECT_EQ(file[54], GetParam().bgr[0]);
  EXPECT_EQ(file[55], GetParam().bgr[1]);
  EXPECT_EQ(file[56], GetParam().bgr[2]);
}

// Without --entry the image nearest the standard 32x32 is read and stretched to it.
INSTANTIATE_TEST_SUITE_P(ThreeSizes, EntryOptionTest,
                         testing::Values(EntryCase{{}, 32, {255, 0, 0}},
                                         EntryCase{{"--entry", "largest"}, 48, {0, 255, 0}},
                                         EntryCase{{"--entry", "smallest"}, 16, {0, 0, 255}},
                                         EntryCase{{"--entry", "2"}, 24, {255, 0, 0}},
                                         EntryCase{{"--entry", "16x16"}, 16, {0, 0, 255}}),
                         [](const testing::TestParamInfo<EntryCase>& c) {
                           std::string name =
                               c.param.options.empty() ? "no_entry" : c.param.options[1];
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(CommandLineTest, EntryThatIsNotThereIsReported) {
  const std::string source = dir.write("three.ico", threeSizes());
  const Result missing = runTool({"--entry", "3", source, dir.file("out.bmp")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tarvello-convert: " + source + ": no entry 3; the file has 3.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
  const Result usage = runTool({"--entry", "huge", source, dir.file("out.bmp")});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "tarvello-convert: --entry: takes N, WxH, largest or smallest.\n");
}

// What a batch left behind: each target's bytes and permissions, by name.
std::map<std::string, std::pair<std::vector<std::uint8_t>, unsigned>> targetsIn(
    const std::filesystem::path& folder, const std::string& extension) {
  std::map<std::string, std::pair<std::vector<std::uint8_t>, unsigned>> targets;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != extension || !entry.is_regular_file()) continue;
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    targets[entry.path().filename().string()] = {test::readFile(entry.path().string()),
                                                 static_cast<unsigned>(st.st_mode & 07777)};
  }
  return targets;
}

struct BatchCase {
  const char* name;
  const char* to;
  int jobs;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class ParallelBatchTest : public ::testing::TestWithParam<BatchCase> {
 protected:
  test::TempDir dir;
};

// Files of different sizes, so the workers finish out of order, with failures of every
// kind among them: an empty file, a file of the wrong kind, a truncated header, a target
// that is a folder, a missing file.
TEST_P(ParallelBatchTest, GivesTheFilesReportsAndStatusOfASerialRun) {
  const BatchCase& c = GetParam();
  const bool toIcon = std::string(c.to) == "ico";
  const std::string sourceExtension = toIcon ? ".bmp" : ".ico";
  auto picture = [&](int side) {
    return toIcon ? test::bitmapFile24(side, side + 1, plain)
                  : test::iconFile32(side, side, plain, [](int x, int y) { return x == y; });
  };
  std::vector<std::string> files;
  int expectedFailures = 0;
  for (int i = 0; i < 24; ++i) {
    const std::string stem = "f" + std::to_string(100 + i);
    const int side = i % 3 == 0 ? 160 : 4 + i;
    switch (i) {
      case 2:
        files.push_back(dir.write(stem + sourceExtension, {}));
        break;
      case 5:
        // No extension: read as an icon, and it holds a bitmap.
        files.push_back(dir.write(stem, test::bitmapFile24(side, side, plain)));
        break;
      case 9:
        std::filesystem::create_directory(dir.file(stem + "." + c.to));
        files.push_back(dir.write(stem + sourceExtension, picture(side)));
        break;
      case 14:
        files.push_back(dir.write(stem + sourceExtension, {'B', 'M', 1, 2, 0, 0}));
        break;
      case 22:
        files.push_back(dir.file(stem + sourceExtension));
        break;
      default:
        files.push_back(dir.write(stem + sourceExtension, picture(side)));
        continue;
    }
    ++expectedFailures;
  }
  std::vector<std::string> serialArguments{"--jobs", "1", "--to", c.to};
  serialArguments.insert(serialArguments.end(), files.begin(), files.end());
  Result serial = runTool(serialArguments);
  auto serialTargets = targetsIn(dir.path(), std::string(".") + c.to);
  ASSERT_EQ(serial.status, 1);
  ASSERT_EQ(std::count(serial.err.begin(), serial.err.end(), '\n'), expectedFailures) << serial.err;
  ASSERT_EQ(serialTargets.size(), files.size() - static_cast<std::size_t>(expectedFailures));
  for (const auto& [name, target] : serialTargets) {
    std::filesystem::remove(dir.file(name));
  }

  std::vector<std::string> parallelArguments{"--jobs", std::to_string(c.jobs), "--to", c.to};
  parallelArguments.insert(parallelArguments.end(), files.begin(), files.end());
  Result parallel = runTool(parallelArguments);
  EXPECT_EQ(parallel.status, serial.status);
  EXPECT_EQ(parallel.out, serial.out);
  EXPECT_EQ(parallel.err, serial.err);
  EXPECT_TRUE(targetsIn(dir.path(), std::string(".") + c.to) == serialTargets)
      << "the targets differ in their bytes, permissions or number";
}

INSTANTIATE_TEST_SUITE_P(Batches, ParallelBatchTest,
                         ::testing::Values(BatchCase{"BitmapsToIconsOnTwoWorkers", "ico", 2},
                                           BatchCase{"BitmapsToIconsOnEightWorkers", "ico", 8},
                                           BatchCase{"IconsToBitmapsOnThreeWorkers", "bmp", 3}),
                         [](const ::testing::TestParamInfo<BatchCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tarvello
