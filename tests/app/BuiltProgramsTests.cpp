// The built command-line programs as a shell starts them: each has the clean-up of its
// saves in place on SIGINT, SIGTERM and SIGHUP from the start, and SIGTERM still ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TestFiles.h"

extern char** environ;

namespace tarvello {
namespace {

// The signals whose handler the process has installed, from the kernel's own account.
std::uint64_t caughtSignals(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  ADD_FAILURE() << "no SigCgt line for process " << process;
  return 0;
}

bool catches(std::uint64_t caught, int signal) { return (caught >> (signal - 1)) & 1; }

// Starts `arguments` with SIGINT, SIGTERM and SIGHUP at their defaults and none blocked,
// whatever this test was started with.
pid_t start(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  const int failed = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? child : -1;
}

struct RunCase {
  const char* name;
  // The command line: SOURCE stands for the source, a FIFO, and DIR for the test's folder.
  std::vector<std::string> arguments;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class BuiltProgram : public testing::TestWithParam<RunCase> {};

// The program is held where it opens its source, a FIFO: once this test's end of the
// FIFO is open, the program is past its start. Were it to end before opening the FIFO,
// the watcher below opens it instead, so the test never waits for ever.
TEST_P(BuiltProgram, CleansUpItsSavesOnSignalsFromTheStart) {
  test::TempDir dir;
  const std::string fifo = dir.file("source.ico");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    if (argument == "SOURCE") argument = fifo;
    if (argument.rfind("DIR", 0) == 0) argument = dir.path().string() + argument.substr(3);
    arguments.push_back(argument);
  }
  const pid_t child = start(arguments);
  ASSERT_GT(child, 0) << arguments.front();

  std::atomic<bool> ended{false};
  int status = 0;
  std::thread watcher([&] {
    ::waitpid(child, &status, 0);
    ended = true;
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader >= 0) ::close(reader);
  });
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  if (ended) {
    watcher.join();
    ::close(writer);
    FAIL() << "the program ended before it read its source, status " << status;
  }
  const std::uint64_t caught = caughtSignals(child);
  EXPECT_TRUE(catches(caught, SIGINT));
  EXPECT_TRUE(catches(caught, SIGTERM));
  EXPECT_TRUE(catches(caught, SIGHUP));

  ::kill(child, SIGTERM);
  watcher.join();
  ::close(writer);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Saving, BuiltProgram,
    testing::Values(
        RunCase{"Convert", {TARVELLO_CONVERT_PROGRAM, "SOURCE", "DIR/out.bmp"}},
        RunCase{"IconMake", {TARVELLO_ICON_PROGRAM, "make", "SOURCE", "-o", "DIR/out.ico"}},
        RunCase{"IconExtract", {TARVELLO_ICON_PROGRAM, "extract", "-d", "DIR", "SOURCE"}}),
    [](const testing::TestParamInfo<RunCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarvello
