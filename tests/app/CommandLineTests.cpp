// tarvello-convert: its two forms, its reports and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "app/CommandLine.h"
#include "support/BmpBuilder.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

// What one in-process run of the converter gave back: its exit status and everything it wrote to
// standard output and standard error.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Calls cli::run directly with string streams, so each test checks the exact text and exit status
// without starting a process.
Result runTool(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  int status = cli::run(arguments, out, err);
  return {status, out.str(), err.str()};
}

// Red grows with x and blue with y, so pixels differ from each other. The uint8_t cast wraps past
// 255, so a side of 160 gives a red of 480 - 256 = 224 at x = 160.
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
  // For the 10x6 source, the icon is a fixed 126 bytes, plus 8 bytes for each of the 6 colour rows
  // and 4 bytes for each of the 6 mask rows. The bitmap is a 54-byte header plus 10 pixels × 4
  // bytes = 40 bytes for each of the 6 rows.
  EXPECT_EQ(test::readFile(dir.file("a.ico")).size(), 126u + 8 * 6 + 4 * 6);
  // 32-bit bitmaps by default; no extension means a bitmap.
  EXPECT_EQ(test::readFile(dir.file("b.bmp")).size(), 54u + 40 * 6);
  // The target without an extension must match the .bmp target byte for byte.
  EXPECT_EQ(test::readFile(dir.file("c")), test::readFile(dir.file("b.bmp")));
}

TEST_F(CommandLineTest, DepthAndIconSizeShapeTheOutput) {
  std::string source =
      dir.write("a.ico", test::iconFile32(16, 16, plain, [](int, int) { return false; }));
  Result result = runTool({"--depth", "24", "--icon-size", "20x10", source, dir.file("out.bmp")});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::uint8_t> file = test::readFile(dir.file("out.bmp"));
  ASSERT_GE(file.size(), 54u);
  // Width and height are little-endian 32-bit fields at offsets 18 and 22, and the bit count is at
  // 28. Only the low byte is checked, which holds for values under 256.
  EXPECT_EQ(file[18], 20);  // width
  EXPECT_EQ(file[22], 10);  // height
  EXPECT_EQ(file[28], 24);  // bits per pixel
}

TEST_F(CommandLineTest, FailedTargetDoesNotStopTheOthers) {
  std::string source = dir.write("a.bmp", test::bitmapFile24(4, 4, plain));
  // The folder does not exist, so this save fails with ENOENT while the next target is still
  // written.
  std::string bad = dir.file("missing/x.ico");
  Result result = runTool({source, bad, dir.file("ok.ico")});
  EXPECT_EQ(result.status, 1);
  // The path appears twice: once as the report's prefix and once inside the quoted create error.
  EXPECT_EQ(result.err, "tarvello-convert: " + bad + ": Cannot create file \"" + bad +
                            "\". No such file or directory.\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("ok.ico")));
}

TEST_F(CommandLineTest, ReportsSourcesThatCannotBeConverted) {
  // A six-byte header giving type 2 and one image, but no directory entry after it.
  std::string broken = dir.write("a.ico", {0, 0, 2, 0, 1, 0});
  std::string empty = dir.write("e.bmp", {});
  Result cursor = runTool({broken, dir.file("x.bmp")});
  EXPECT_EQ(cursor.status, 1);
  // An unusable source ends with status 1, and its target is never created, as the two checks at
  // the end show.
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
  // With --to, each target goes beside its source with the extension replaced. A file without an
  // extension is read as an icon, so a bitmap named "two" fails while the files on either side are
  // still converted.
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
                                             {"--frobnicate", "a.bmp", "b.ico"},
                                             {"--jobs", "0", "--to", "ico", "a.bmp"},
                                             {"--jobs", "two", "--to", "ico", "a.bmp"},
                                             {"--to", "ico", "a.bmp", "--jobs"}}) {
    // Every malformed command line gives status 2, with the usage text on standard error and
    // nothing on standard output.
    Result result = runTool(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("usage: tarvello-convert"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
  // Help goes to standard output with status 0, beginning with the usage line.
  Result help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tarvello-convert", 0), 0u);
  Result version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tarvello-convert 2.1\n");
}

// What a batch left behind: each target's bytes and permissions, by name.
std::map<std::string, std::pair<std::vector<std::uint8_t>, unsigned>> targetsIn(
    const std::filesystem::path& folder, const std::string& extension) {
  std::map<std::string, std::pair<std::vector<std::uint8_t>, unsigned>> targets;
  // Keyed by file name, so the comparison ignores the order in which the directory lists entries.
  // Folders and other extensions are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != extension || !entry.is_regular_file()) continue;
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    // st_mode & 07777 keeps the permission bits along with the setuid, setgid and sticky bits, so
    // a difference in any of them fails the comparison.
    targets[entry.path().filename().string()] = {test::readFile(entry.path().string()),
                                                 static_cast<unsigned>(st.st_mode & 07777)};
  }
  return targets;
}

// to is the target extension without its dot, and jobs is the worker count for the parallel run.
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
  // An icon target takes bitmaps one pixel taller than wide. A bitmap target takes square icons
  // whose second function is true only where x == y.
  auto picture = [&](int side) {
    return toIcon ? test::bitmapFile24(side, side + 1, plain)
                  : test::iconFile32(side, side, plain, [](int x, int y) { return x == y; });
  };
  std::vector<std::string> files;
  int expectedFailures = 0;
  for (int i = 0; i < 24; ++i) {
    const std::string stem = "f" + std::to_string(100 + i);
    // Every third file has a side of 160 and the rest grow from 5 upward (i = 1 gives 5, i = 2
    // gives 6), so the work per file varies.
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
        // The target's path is taken by a folder, so the save fails. targetsIn skips the folder,
        // so it survives the removal below and the parallel run fails the same way.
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
        // Only the five special cases (2, 5, 9, 14 and 22) reach the increment. The default case
        // continues past it, so expectedFailures ends at 5.
        continue;
    }
    ++expectedFailures;
  }
  std::vector<std::string> serialArguments{"--jobs", "1", "--to", c.to};
  serialArguments.insert(serialArguments.end(), files.begin(), files.end());
  Result serial = runTool(serialArguments);
  auto serialTargets = targetsIn(dir.path(), std::string(".") + c.to);
  ASSERT_EQ(serial.status, 1);
  // One report line per failure, and one target for each of the other 19 files.
  ASSERT_EQ(std::count(serial.err.begin(), serial.err.end(), '\n'), expectedFailures) << serial.err;
  ASSERT_EQ(serialTargets.size(), files.size() - static_cast<std::size_t>(expectedFailures));
  for (const auto& [name, target] : serialTargets) {
    // The targets are removed so the parallel run has to make each one again, rather than leaving
    // the serial run's files behind.
    std::filesystem::remove(dir.file(name));
  }

  std::vector<std::string> parallelArguments{"--jobs", std::to_string(c.jobs), "--to", c.to};
  parallelArguments.insert(parallelArguments.end(), files.begin(), files.end());
  Result parallel = runTool(parallelArguments);
  EXPECT_EQ(parallel.status, serial.status);
  EXPECT_EQ(parallel.out, serial.out);
  // Workers finish out of order, yet the reports must match the serial run's text exactly,
  // including the order of the lines.
  EXPECT_EQ(parallel.err, serial.err);
  EXPECT_TRUE(targetsIn(dir.path(), std::string(".") + c.to) == serialTargets)
      << "the targets differ in their bytes, permissions or number";
}

// Two directions at different worker counts, each named by its name field in the test output.
INSTANTIATE_TEST_SUITE_P(Batches, ParallelBatchTest,
                         ::testing::Values(BatchCase{"BitmapsToIconsOnTwoWorkers", "ico", 2},
                                           BatchCase{"BitmapsToIconsOnEightWorkers", "ico", 8},
                                           BatchCase{"IconsToBitmapsOnThreeWorkers", "bmp", 3}),
                         [](const ::testing::TestParamInfo<BatchCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tarvello
