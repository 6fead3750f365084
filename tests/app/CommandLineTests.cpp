// tarvello-convert: its two forms, its reports and its exit status.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "app/CommandLine.h"
#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result runTool(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  int status = cli::run(arguments, out, err);
  return {status, out.str(), err.str()};
}

Argb plain(int x, int y) {
  return makeArgb(static_cast<std::uint8_t>(x * 3), 90, static_cast<std::uint8_t>(y * 3));
}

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

TEST_F(CommandLineTest, UsageErrorsHelpAndVersion) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"only-source.bmp"},
                                             {"--to", "png", "a.bmp"},
                                             {"--to", "ico"},
                                             {"--depth", "12", "a.bmp", "b.ico"},
                                             {"--depth"},
                                             {"--icon-size", "0", "a.bmp", "b.ico"},
                                             {"--frobnicate", "a.bmp", "b.ico"}}) {
    Result result = runTool(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("usage: tarvello-convert"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
  Result help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tarvello-convert", 0), 0u);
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
  EXPECT_NE(usage.err.find("--entry takes N, WxH, largest or smallest"), std::string::npos);
}

}  // namespace
}  // namespace tarvello
