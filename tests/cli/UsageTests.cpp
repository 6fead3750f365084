// A command line not understood, in both programs: exit status 2, nothing on standard
// output and one line on standard error, "PROGRAM: WORD: MESSAGE." when one word is at
// fault and "PROGRAM: MESSAGE." when none is.
#include <gtest/gtest.h>

#include "ToolRuns.h"

namespace tarvello {
namespace {

using test::Result;

// Which of the two programs a case runs.
enum class Program { Convert, Icon };

// Dispatches to the chosen program's in-process runner, so both programs share one table of cases.
Result runOne(Program program, const std::vector<std::string>& arguments) {
  return program == Program::Convert ? test::runTool(arguments) : test::runIcon(arguments);
}

// One refused command line; line is the whole expected standard error without its newline.
struct UsageCase {
  const char* name;
  Program program;
  std::vector<std::string> arguments;
  const char* line;
};

// gtest prints a failing parameter through this, so the case shows by its name rather than as raw
// bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageLine : public testing::TestWithParam<UsageCase> {};

// Every case must exit 2 with empty standard output and exactly its line plus a newline on
// standard error.
TEST_P(UsageLine, IsTheOnlyThingPrinted) {
  const Result result = runOne(GetParam().program, GetParam().arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, std::string(GetParam().line) + "\n");
}

constexpr Program kConvert = Program::Convert;
constexpr Program kIcon = Program::Icon;

// The cases cover missing arguments, values an option does not take, signs, suffixes, numbers
// beyond 64 bits, options given last with no value, and unknown words. A missing value is refused
// with the same line as a wrong one.
const UsageCase kUsageCases[] = {
    {"ConvertWithoutArguments",
     kConvert,
     {},
     "tarvello-convert: a SOURCE and at least one TARGET are needed."},
    {"ConvertWithoutTarget",
     kConvert,
     {"only-source.bmp"},
     "tarvello-convert: a SOURCE and at least one TARGET are needed."},
    {"ToOtherKind",
     kConvert,
     {"--to", "png", "a.bmp"},
     "tarvello-convert: --to: takes ico or bmp."},
    {"ToWithoutFiles", kConvert, {"--to", "ico"}, "tarvello-convert: --to: no FILE given."},
    {"DepthNotOffered",
     kConvert,
     {"--depth", "12", "a.bmp", "b.ico"},
     "tarvello-convert: --depth: takes 1, 4, 8, 16, 24 or 32."},
    {"DepthWithASign",
     kConvert,
     {"--depth", "+8", "a.bmp", "b.ico"},
     "tarvello-convert: --depth: takes 1, 4, 8, 16, 24 or 32."},
    {"DepthWithoutValue",
     kConvert,
     {"--depth"},
     "tarvello-convert: --depth: takes 1, 4, 8, 16, 24 or 32."},
    {"IconSizeZero",
     kConvert,
     {"--icon-size", "0", "a.bmp", "b.ico"},
     "tarvello-convert: --icon-size: takes N or WxH, each from 1 to 256."},
    {"IconSizeWithoutHeight",
     kConvert,
     {"--icon-size", "16x", "a.bmp", "b.ico"},
     "tarvello-convert: --icon-size: takes N or WxH, each from 1 to 256."},
    {"MaxPixelsZero",
     kConvert,
     {"--max-pixels", "0", "a.bmp", "b.ico"},
     "tarvello-convert: --max-pixels: takes a whole number from 1."},
    {"MaxPixelsWithASuffix",
     kConvert,
     {"--max-pixels", "12k", "a.bmp", "b.ico"},
     "tarvello-convert: --max-pixels: takes a whole number from 1."},
    {"MaxPixelsBeyondEveryNumber",
     kConvert,
     {"--max-pixels", "9223372036854775808", "a.bmp", "b.ico"},
     "tarvello-convert: --max-pixels: takes a whole number from 1."},
    {"MaxPixelsWithoutValue",
     kConvert,
     {"--max-pixels"},
     "tarvello-convert: --max-pixels: takes a whole number from 1."},
    {"ConvertUnknownOption",
     kConvert,
     {"--frobnicate", "a.bmp", "b.ico"},
     "tarvello-convert: --frobnicate: unknown option."},
    // The line stays one line, and a terminal shows no colour, whatever the word holds.
    {"ControlCharactersInTheWordAreEscaped",
     kConvert,
     {"--\x1b[31m\n", "a.bmp", "b.ico"},
     "tarvello-convert: --\\x1b[31m\\n: unknown option."},
    {"ConvertJobsZero",
     kConvert,
     {"--jobs", "0", "--to", "ico", "a.bmp"},
     "tarvello-convert: --jobs: takes a whole number from 1."},
    {"ConvertJobsWithoutValue",
     kConvert,
     {"--to", "ico", "a.bmp", "--jobs"},
     "tarvello-convert: --jobs: takes a whole number from 1."},
    {"ConvertEntryUnknown",
     kConvert,
     {"--entry", "biggest", "a.ico", "b.bmp"},
     "tarvello-convert: --entry: takes N, WxH, largest or smallest."},
    {"IconWithoutCommand",
     kIcon,
     {},
     "tarvello-icon: a COMMAND is needed: make, list, check or extract."},
    {"UnknownCommand", kIcon, {"frobnicate"}, "tarvello-icon: frobnicate: unknown command."},
    {"HelpOfUnknownCommand",
     kIcon,
     {"help", "frobnicate"},
     "tarvello-icon: frobnicate: unknown command."},
    {"IconUnknownOption", kIcon, {"--frobnicate"}, "tarvello-icon: --frobnicate: unknown option."},
    {"CheckWithoutFiles", kIcon, {"check"}, "tarvello-icon: check: no FILE given."},
    {"ListUnknownOption",
     kIcon,
     {"list", "--frobnicate", "a.ico"},
     "tarvello-icon: --frobnicate: unknown option."},
    {"CheckHasNoJson",
     kIcon,
     {"check", "--json", "a.ico"},
     "tarvello-icon: --json: unknown option."},
    {"ListJobsZero",
     kIcon,
     {"list", "--jobs", "0", "a.ico"},
     "tarvello-icon: --jobs: takes a whole number from 1."},
    {"CheckJobsWithoutValue",
     kIcon,
     {"check", "a.ico", "--jobs"},
     "tarvello-icon: --jobs: takes a whole number from 1."},
    {"ExtractFormatUnknown",
     kIcon,
     {"extract", "--format", "gif", "a.ico"},
     "tarvello-icon: --format: takes png, bmp or ico."},
    {"ExtractEntryUnknown",
     kIcon,
     {"extract", "--entry", "biggest", "a.ico"},
     "tarvello-icon: --entry: takes N, WxH, largest or smallest."},
    {"ExtractFolderWithoutValue",
     kIcon,
     {"extract", "a.ico", "-d"},
     "tarvello-icon: -d: takes a folder."},
};

// The case name becomes the test name, so each name must be letters and digits only.
INSTANTIATE_TEST_SUITE_P(BothPrograms, UsageLine, testing::ValuesIn(kUsageCases),
                         [](const testing::TestParamInfo<UsageCase>& c) {
                           return std::string(c.param.name);
                         });

// What is left of a usage line once the program's name is taken off.
std::string afterProgram(const std::string& line) { return line.substr(line.find(": ")); }

// One value for --jobs or --entry; understood says whether both programs take it.
struct SharedCase {
  const char* name;
  const char* option;
  const char* value;
  bool understood;
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }

class SharedOption : public testing::TestWithParam<SharedCase> {};

// --jobs and --entry mean one thing in both programs: the same values are taken, and a
// value that is not is refused in the same words. The files named do not exist, so a
// value that is taken ends in a failure to read them (1), never in a usage error (2).
TEST_P(SharedOption, IsReadAlikeByBothPrograms) {
  // Both command lines name the same missing file, so a value that is taken ends in a read failure
  // and one that is refused ends in a usage error.
  const SharedCase& c = GetParam();
  const Result convert = test::runTool({c.option, c.value, "--to", "bmp", "/no/such/a.ico"});
  const Result icon = test::runIcon({"extract", c.option, c.value, "/no/such/a.ico"});
  EXPECT_EQ(convert.status, c.understood ? 1 : 2) << convert.err;
  EXPECT_EQ(icon.status, c.understood ? 1 : 2) << icon.err;
  if (!c.understood) {
    EXPECT_EQ(convert.err.rfind("tarvello-convert: ", 0), 0u);
    EXPECT_EQ(icon.err.rfind("tarvello-icon: ", 0), 0u);
    // Stripping the program's prefix leaves text that must be equal between the two, such as ":
    // --jobs: takes a whole number from 1." on each side.
    EXPECT_EQ(afterProgram(convert.err), afterProgram(icon.err));
  }
}

// 4294967295 is 2^32 − 1, the largest job count taken, and 4294967296 is one beyond it. "04" shows
// that leading zeros are accepted.
INSTANTIATE_TEST_SUITE_P(
    JobsAndEntry, SharedOption,
    testing::Values(SharedCase{"JobsOne", "--jobs", "1", true},
                    SharedCase{"JobsWithLeadingZero", "--jobs", "04", true},
                    SharedCase{"JobsLargestCount", "--jobs", "4294967295", true},
                    SharedCase{"JobsZero", "--jobs", "0", false},
                    SharedCase{"JobsNegative", "--jobs", "-1", false},
                    SharedCase{"JobsWithASign", "--jobs", "+2", false},
                    SharedCase{"JobsAWord", "--jobs", "two", false},
                    SharedCase{"JobsEmpty", "--jobs", "", false},
                    SharedCase{"JobsBeyondTheLargestCount", "--jobs", "4294967296", false},
                    SharedCase{"EntryIndex", "--entry", "2", true},
                    SharedCase{"EntrySize", "--entry", "48x48", true},
                    SharedCase{"EntryLargest", "--entry", "largest", true},
                    SharedCase{"EntrySmallest", "--entry", "smallest", true},
                    SharedCase{"EntryWord", "--entry", "biggest", false},
                    SharedCase{"EntryHalfASize", "--entry", "48x", false},
                    SharedCase{"EntryEmpty", "--entry", "", false}),
    [](const testing::TestParamInfo<SharedCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarvello
