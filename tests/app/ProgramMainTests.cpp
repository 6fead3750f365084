// The entry every program runs through: a save that a signal interrupts leaves nothing
// behind, and a failure that escapes the program's own reports is one line and status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <new>
#include <sstream>
#include <system_error>

#include "app/ProgramMain.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "io/Save.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

TEST(ProgramMain, GivesTheBodysStatusAndPrintsNothingOfItsOwn) {
  for (int status : {0, 1, 2}) {
    std::ostringstream err;
    EXPECT_EQ(programMain("prog", err, [&] { return status; }), status);
    EXPECT_EQ(err.str(), "");
  }
}

struct EscapeCase {
  const char* name;
  std::exception_ptr failure;
  std::string line;
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class EscapingFailure : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapingFailure, IsOneLineWithStatusOne) {
  std::ostringstream err;
  const int status =
      programMain("prog", err, [&]() -> int { std::rethrow_exception(GetParam().failure); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.str(), GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EscapingFailure,
    testing::Values(EscapeCase{"ProgramsOwn",
                               std::make_exception_ptr(EInvalidGraphic(kIconImageNotValid)),
                               "prog: Icon image is not valid."},
                    EscapeCase{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()),
                               reportLine("prog", systemErrorText(ENOMEM))},
                    // What a thread the system refuses to start throws.
                    EscapeCase{"ThreadRefused",
                               std::make_exception_ptr(std::system_error(std::make_error_code(
                                   std::errc::resource_unavailable_try_again))),
                               "prog: Resource temporarily unavailable."}),
    [](const testing::TestParamInfo<EscapeCase>& c) { return std::string(c.param.name); });

// A save whose temporary has a name, ended by SIGTERM in the moment before it would
// replace the target.
class TerminatedWriter : public AtomicFileWriter {
 public:
  explicit TerminatedWriter(const std::string& target)
      : AtomicFileWriter(target, Temporary::Named) {}

 protected:
  void beforeReplace() override { ::raise(SIGTERM); }
};

// In a child whose SIGTERM does what it does by default, a save inside programMain is
// ended by SIGTERM: the program still ends by that signal, the target is as it was and
// no temporary is left beside it.
TEST(ProgramMain, SaveEndedBySigtermLeavesNoTemporary) {
  test::TempDir dir;
  const std::string target = dir.write("picture.ico", {1, 2, 3});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGTERM, SIG_DFL);
    programMain("prog", std::cerr, [&] {
      TerminatedWriter writer(target);
      const std::uint8_t bytes[] = {4, 5, 6, 7};
      writer.writeExact(bytes, sizeof bytes);
      writer.commit();
      return 0;
    });
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not ended by the signal";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(test::readFile(target), (std::vector<std::uint8_t>{1, 2, 3}));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"picture.ico"});
}

}  // namespace
}  // namespace tarvello
