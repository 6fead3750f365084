// How failures read: the message of each kind of exception, and one report line each.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "base/Messages.h"
#include "base/Errors.h"

namespace tarvello {
namespace {

template <typename Failure>
std::string messageOf(const Failure& failure) {
  return failureMessage(std::make_exception_ptr(failure));
}

TEST(Messages, EveryKindOfFailureGivesTheTextTheUserSees) {
  EXPECT_EQ(messageOf(EInvalidGraphic(kIconImageNotValid)), "Icon image is not valid");
  EXPECT_EQ(messageOf(EReadError()), "Stream read error");
  // Running out of memory anywhere reads as the system's text, never as a type name.
  EXPECT_EQ(messageOf(std::bad_alloc()), systemErrorText(ENOMEM));
  EXPECT_EQ(messageOf(std::runtime_error("disk on fire")), "disk on fire");
}

struct ReportCase {
  const char* name;
  const char* path;
  const char* message;
  const char* line;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class ReportLine : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportLine, IsOneLineWithTheFinalPeriod) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(reportLine("tool", c.path, c.message), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLine,
    testing::Values(
        ReportCase{"PeriodAdded", "a.bmp", "nothing to convert",
                   "tool: a.bmp: nothing to convert."},
        ReportCase{"PeriodKept", "a.bmp", "Stream read error.", "tool: a.bmp: Stream read error."},
        ReportCase{"SystemLineBreakIsASpace", "b", "System Error.  Code: 12.\r\nOut of memory",
                   "tool: b: System Error.  Code: 12. Out of memory."},
        ReportCase{"ControlCharactersInThePathAreEscaped", "new\nline\tand\x01", "bad",
                   "tool: new\\nline\\tand\\x01: bad."},
        ReportCase{"ControlCharactersInTheMessageAreEscaped", "c", "Cannot create file \"/x/a\rb\"",
                   "tool: c: Cannot create file \"/x/a\\rb\""}),
    [](const testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name); });

// Without a path the same rules hold: one line, the final period.
TEST(ReportLineWithoutPath, IsOneLineWithTheFinalPeriod) {
  EXPECT_EQ(reportLine("tool", "a COMMAND is needed"), "tool: a COMMAND is needed.");
  EXPECT_EQ(reportLine("tool", "System Error.  Code: 12.\r\nOut of memory"),
            "tool: System Error.  Code: 12. Out of memory.");
  EXPECT_EQ(reportLine("tool", "bad\x1b[0m"), "tool: bad\\x1b[0m.");
  // What stands in the program's place is escaped too, so a path can take it.
  EXPECT_EQ(reportLine("new\nline", ""), "new\\nline: ");
}

}  // namespace
}  // namespace tarvello
