// Saving over every kind of target: what happens to the file, its mode, owner and links,
// what the user is told, and that no temporary is ever left in a folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "io/Stream.h"
#include "io/Save.h"
#include "base/Errors.h"
#include "base/Limits.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Temporary = AtomicFileWriter::Temporary;

const Bytes kOld{'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
const Bytes kNew{'n', 'e', 'w'};
constexpr uid_t kNobody = 65534;

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace

void PrintTo(AtomicFileWriter::Temporary temporary, std::ostream* out) {
  *out << (temporary == AtomicFileWriter::Temporary::Unnamed ? "unnamed temporary"
                                                             : "named temporary");
}

namespace {

struct stat statOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ADD_FAILURE() << "no file " << path;
  return st;
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every name under `folder` that a save made for its own use.
std::vector<std::string> temporariesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".tarvello-", 0) == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// A character device like /dev/null or /dev/full, made in the test's folder when the
// test may make one, so a save that wrongly replaced it could never harm the machine's.
std::string deviceLike(const test::TempDir& dir, const std::string& name, unsigned minor) {
  const std::string path = dir.file(name);
  if (::mknod(path.c_str(), S_IFCHR, makedev(1, minor)) == 0 && ::chmod(path.c_str(), 0666) == 0) {
    return path;
  }
  return "/dev/" + name;
}

// What a save ended in: empty when it succeeded, else the failure's text.
struct Outcome {
  std::string failure;
};

Outcome save(const std::string& target, Temporary temporary) {
  try {
    AtomicFileWriter writer(target, temporary);
    writer.writeExact(kNew.data(), kNew.size());
    writer.commit();
    return {};
  } catch (const Exception& e) {
    return {e.message()};
  }
}

// A save run by a user without privileges: as root, in a child process that has become
// "nobody"; as anyone else, in this process itself.
Outcome runUnprivileged(const std::function<Outcome()>& saving) {
  if (!runningAsRoot()) return saving();
  int channel[2];
  if (::pipe(channel) != 0) return {"(no pipe)"};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    Outcome outcome = saving();
    const std::string& text = outcome.failure;
    ssize_t written = ::write(channel[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"(child failed)"};
  return {text};
}

Outcome saveUnprivileged(const std::string& target, Temporary temporary) {
  return runUnprivileged([&] { return save(target, temporary); });
}

struct SaveCase {
  const char* name;
  // Makes the target in the folder and gives the path the save is asked to write.
  std::function<std::string(const test::TempDir&)> prepare;
  // Whether the save runs as a user without privileges.
  bool unprivileged;
  // Empty when the save succeeds; else the reason the failure message ends with.
  std::string reason;
  // What must hold afterwards, given the folder and the target path.
  std::function<void(const test::TempDir&, const std::string&)> check;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveTarget : public testing::TestWithParam<std::tuple<SaveCase, Temporary>> {
 protected:
  void SetUp() override {
    // A fixed mask, so the mode a new file gets is known; "nobody" must reach the folder.
    previousMask_ = ::umask(022);
    fs::permissions(dir.path(), fs::perms(0755));
  }
  void TearDown() override {
    ::umask(previousMask_);
    // A folder the case made read-only must not stop its removal.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry, fs::perms(0755));
    }
  }

  test::TempDir dir;
  mode_t previousMask_ = 0;
};

void expectBytes(const std::string& path, const Bytes& bytes) {
  EXPECT_EQ(test::readFile(path), bytes) << path;
}

// Makes `name` with the old picture and `mode`, owned by `owner` where that can be set.
std::string existing(const test::TempDir& dir, const std::string& name, mode_t mode,
                     uid_t owner = ::geteuid()) {
  const std::string path = dir.write(name, kOld);
  if (runningAsRoot() && ::chown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << "chown";
  ::chmod(path.c_str(), mode);
  return path;
}

const SaveCase kSaveCases[] = {
    {"NewFileGetsTheUsualModeLessTheMask",
     [](const test::TempDir& dir) { return dir.file("new.ico"); }, false, "",
     [](const test::TempDir&, const std::string& target) {
       expectBytes(target, kNew);
       EXPECT_EQ(statOf(target).st_mode & 07777, 0644u);
     }},
    {"ExistingFileKeepsItsModeOwnerAndGroup",
     [](const test::TempDir& dir) { return existing(dir, "private.ico", 0640, kNobody); }, false,
     "",
     [](const test::TempDir&, const std::string& target) {
       expectBytes(target, kNew);
       struct stat st = statOf(target);
       EXPECT_EQ(st.st_mode & 07777, 0640u);
       EXPECT_EQ(st.st_uid, runningAsRoot() ? kNobody : ::geteuid());
       EXPECT_EQ(st.st_gid, runningAsRoot() ? kNobody : ::getegid());
     }},
    {"WriteProtectedFileIsRefusedEvenForRoot",
     [](const test::TempDir& dir) { return existing(dir, "locked.ico", 0444); }, false,
     "Permission denied",
     [](const test::TempDir&, const std::string& target) {
       expectBytes(target, kOld);
       EXPECT_EQ(statOf(target).st_mode & 07777, 0444u);
     }},
    {"AnotherUsersFileWithoutWriteForOthersIsRefused",
     // As root the file is root's and the save is nobody's; otherwise the user's own
     // file without a write bit stands in for it.
     [](const test::TempDir& dir) {
       return existing(dir, "theirs.ico", runningAsRoot() ? 0644 : 0444, 0);
     },
     true, "Permission denied",
     [](const test::TempDir&, const std::string& target) { expectBytes(target, kOld); }},
    {"LinkChainIsWrittenThroughAndStaysALink",
     [](const test::TempDir& dir) {
       fs::create_directory(dir.path() / "real");
       existing(dir, "real/picture.ico", 0600);
       fs::create_symlink("real/picture.ico", dir.path() / "middle.ico");
       fs::create_symlink(dir.path() / "middle.ico", dir.path() / "link.ico");
       return dir.file("link.ico");
     },
     false, "",
     [](const test::TempDir& dir, const std::string& target) {
       EXPECT_TRUE(isLink(target));
       EXPECT_TRUE(isLink(dir.file("middle.ico")));
       expectBytes(dir.file("real/picture.ico"), kNew);
       EXPECT_EQ(statOf(dir.file("real/picture.ico")).st_mode & 07777, 0600u);
     }},
    {"DanglingLinkIsRefused",
     [](const test::TempDir& dir) {
       fs::create_symlink("nowhere.ico", dir.path() / "dangling.ico");
       return dir.file("dangling.ico");
     },
     false, "Not writing through a dangling symbolic link",
     [](const test::TempDir& dir, const std::string& target) {
       EXPECT_TRUE(isLink(target));
       EXPECT_FALSE(fs::exists(dir.file("nowhere.ico")));
     }},
    {"NullDeviceTakesTheBytesAndStaysADevice",
     [](const test::TempDir& dir) { return deviceLike(dir, "null", 3); }, true, "",
     [](const test::TempDir&, const std::string& target) {
       EXPECT_TRUE(S_ISCHR(statOf(target).st_mode));
     }},
    {"FullDeviceSaysWhy", [](const test::TempDir& dir) { return deviceLike(dir, "full", 7); },
     false, "No space left on device",
     [](const test::TempDir&, const std::string& target) {
       EXPECT_TRUE(S_ISCHR(statOf(target).st_mode));
     }},
    {"WritableFileInAFolderThatRefusesNewFilesIsRewritten",
     [](const test::TempDir& dir) {
       fs::create_directory(dir.path() / "shut");
       const std::string path = existing(dir, "shut/open.ico", 0666, kNobody);
       fs::permissions(dir.path() / "shut", fs::perms(0555));
       return path;
     },
     true, "",
     [](const test::TempDir&, const std::string& target) {
       // Shorter than the old bytes: what was beyond the new end is gone.
       expectBytes(target, kNew);
     }},
    {"LongestLegalNameSaves",
     [](const test::TempDir& dir) { return dir.file(std::string(251, 'n') + ".ico"); }, false, "",
     [](const test::TempDir&, const std::string& target) { expectBytes(target, kNew); }},
    {"MissingFolderIsNamedAsGivenWithItsDotDot",
     [](const test::TempDir& dir) { return dir.file("missing/../new.ico"); }, false,
     "No such file or directory",
     [](const test::TempDir& dir, const std::string&) {
       EXPECT_FALSE(fs::exists(dir.file("new.ico")));
     }},
};

TEST_P(SaveTarget, EndsAsCpWouldAndLeavesNoTemporary) {
  const auto& [c, temporary] = GetParam();
  const std::string target = c.prepare(dir);
  Outcome outcome = c.unprivileged ? saveUnprivileged(target, temporary) : save(target, temporary);
  if (c.reason.empty()) {
    EXPECT_EQ(outcome.failure, "");
  } else {
    // The path is the one given, made absolute and otherwise as typed.
    EXPECT_EQ(outcome.failure, "Cannot create file \"" + target + "\". " + c.reason);
  }
  c.check(dir, target);
  EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
}

// A case of a table run with each kind of temporary: the case's name, then the kind.
template <typename Param>
std::string caseAndTemporaryName(const testing::TestParamInfo<Param>& param) {
  return std::string(std::get<0>(param.param).name) +
         (std::get<1>(param.param) == Temporary::Unnamed ? "_Unnamed" : "_Named");
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveTarget,
                         testing::Combine(testing::ValuesIn(kSaveCases),
                                          testing::Values(Temporary::Unnamed, Temporary::Named)),
                         caseAndTemporaryName<SaveTarget::ParamType>);

TEST(Save, FifoWithAReaderGetsTheBytesAndStaysAFifo) {
  test::TempDir dir;
  const std::string path = dir.file("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(save(path, Temporary::Unnamed).failure, "");
  Bytes got(16);
  ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GE(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, kNew);
  EXPECT_TRUE(S_ISFIFO(statOf(path).st_mode));
}

// Whether process `pid` is inside the system call `call`, as /proc shows it; false once
// the process has ended.
bool insideCall(pid_t pid, long call) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && number == call;
}

// A child saving to a FIFO nobody reads yet; returns once the child is waiting in open(),
// or has ended. The test follows the child's state, not the clock.
pid_t childSavingToFifo(const std::string& path) {
  pid_t child = ::fork();
  if (child == 0) {
    removeSaveTemporariesOnSignals();
    ::_exit(save(path, Temporary::Unnamed).failure.empty() ? 0 : 2);
  }
  if (child < 0) return child;
  int status = 0;
  while (!insideCall(child, SYS_openat)) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      ADD_FAILURE() << "the save ended without waiting for a reader";
      return -1;
    }
    ::sched_yield();
  }
  return child;
}

TEST(Save, FifoWaitsForItsReaderAsCpDoes) {
  test::TempDir dir;
  const std::string path = dir.file("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  const pid_t child = childSavingToFifo(path);
  ASSERT_GT(child, 0);
  // The reader that comes after the writer started waiting gets the whole picture.
  int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  Bytes got;
  std::uint8_t buffer[64];
  ssize_t n;
  while ((n = ::read(reader, buffer, sizeof buffer)) > 0) got.insert(got.end(), buffer, buffer + n);
  ::close(reader);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, kNew);
  EXPECT_TRUE(S_ISFIFO(statOf(path).st_mode));
}

TEST(Save, InterruptEndsTheWaitForAFifoReaderAndLeavesNothing) {
  test::TempDir dir;
  const std::string path = dir.file("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  const pid_t child = childSavingToFifo(path);
  ASSERT_GT(child, 0);
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(S_ISFIFO(statOf(path).st_mode));
  EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Save, WriterDroppedWithoutCommitLeavesTheTargetAndNoTemporary) {
  for (Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    test::TempDir dir;
    const std::string target = dir.write("keep.ico", kOld);
    {
      AtomicFileWriter writer(target, temporary);
      writer.writeExact(kNew.data(), kNew.size());
    }
    expectBytes(target, kOld);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
  }
}

TEST(Save, FileThatAppearsWhileANewOneIsWrittenIsReplacedWhole) {
  // A new file is linked in under its name, which never replaces: if another program
  // made a file of that name meanwhile, the save falls back to replacing it by rename.
  for (Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    test::TempDir dir;
    const std::string target = dir.file("late.ico");
    AtomicFileWriter writer(target, temporary);
    writer.writeExact(kNew.data(), kNew.size());
    dir.write("late.ico", kOld);
    writer.commit();
    expectBytes(target, kNew);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
  }
}

// ---- Bytes placed at offsets -------------------------------------------------------------

// A file made partly out of order: a head written in order, two blocks placed last
// first, more written in order (which goes on after the head, not after what was
// placed), a gap never written, and a placed byte over one placed before it.
const Bytes kPlaced{'H', 'a', 0, 0, 'B', 'x', 'C', 'C'};

Outcome savePlaced(const std::string& target, Temporary temporary) {
  try {
    AtomicFileWriter writer(target, temporary);
    if (!writer.canWriteAt()) return {"(bytes only in order)"};
    writer.writeExact("H", 1);
    writer.writeAt(6, "CC", 2);
    writer.writeAt(4, "BB", 2);
    writer.writeExact("a", 1);
    writer.writeAt(5, "x", 1);
    writer.commit();
    return {};
  } catch (const Exception& e) {
    return {e.message()};
  }
}

class PlacedSave : public testing::TestWithParam<Temporary> {
 protected:
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry, fs::perms(0755));
    }
  }

  test::TempDir dir;
};

TEST_P(PlacedSave, BytesPlacedOutOfOrderMakeTheFileTheyDescribe) {
  // A new file, and a longer old one replaced: none of its bytes stay past the new end.
  const std::string fresh = dir.file("new.bmp");
  EXPECT_EQ(savePlaced(fresh, GetParam()).failure, "");
  expectBytes(fresh, kPlaced);
  const std::string old = dir.write("old.bmp", kOld);
  EXPECT_EQ(savePlaced(old, GetParam()).failure, "");
  expectBytes(old, kPlaced);
  EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
}

TEST_P(PlacedSave, FileInAFolderThatRefusesNewFilesGetsThePlacedBytesOnCommit) {
  // No temporary can be made, so the bytes are held and written over the old ones; the
  // old file is longer and must end where the placed bytes do.
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory(dir.path() / "shut");
  const std::string target = dir.write("shut/open.bmp", kOld);
  if (runningAsRoot()) {
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
  }
  ::chmod(target.c_str(), 0666);
  fs::permissions(dir.path() / "shut", fs::perms(0555));
  const Temporary temporary = GetParam();
  EXPECT_EQ(runUnprivileged([&] { return savePlaced(target, temporary); }).failure, "");
  expectBytes(target, kPlaced);
  EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
}

TEST_P(PlacedSave, PlacingPastWhatAFileCanHoldFailsAndLeavesNoTemporary) {
  // The last bytes would lie past the largest offset a file can have.
  const std::string target = dir.write("keep.bmp", kOld);
  std::string failure;
  try {
    AtomicFileWriter writer(target, GetParam());
    writer.writeExact(kNew.data(), kNew.size());
    writer.writeAt(std::numeric_limits<std::int64_t>::max() - 1, kNew.data(), kNew.size());
    writer.commit();
  } catch (const EFCreateError& e) {
    failure = e.message();
  }
  EXPECT_EQ(failure, "Cannot create file \"" + target + "\". File too large");
  expectBytes(target, kOld);
  EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Temporaries, PlacedSave,
                         testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const testing::TestParamInfo<Temporary>& param) {
                           return param.param == Temporary::Unnamed ? "Unnamed" : "Named";
                         });

TEST(Save, OnlyDevicesFifosAndSocketsTakeBytesInOrderOnly) {
  test::TempDir dir;
  const std::string file = dir.write("file.bmp", kOld);
  fs::create_symlink(file, dir.path() / "file-link.bmp");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink(fifo, dir.path() / "fifo-link");
  const std::string socketPath = dir.file("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(listener);

  const struct {
    std::string path;
    bool inOrder;
  } cases[] = {
      {dir.file("missing.bmp"), false},
      {file, false},
      {dir.file("file-link.bmp"), false},
      // Refused by the writer itself, which names the reason.
      {dir.path().string(), false},
      {fifo, true},
      {dir.file("fifo-link"), true},
      {socketPath, true},
      {deviceLike(dir, "null", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AtomicFileWriter::takesBytesInOrderOnly(c.path), c.inOrder) << c.path;
  }

  // What the writer opened agrees: a file's temporary takes bytes anywhere, a device or a
  // FIFO only in order.
  EXPECT_TRUE(AtomicFileWriter(file).canWriteAt());
  EXPECT_TRUE(AtomicFileWriter(dir.file("missing.bmp")).canWriteAt());
  EXPECT_FALSE(AtomicFileWriter(deviceLike(dir, "null", 3)).canWriteAt());
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(AtomicFileWriter(fifo).canWriteAt());
  ::close(reader);
}

// ---- Interrupted saves -------------------------------------------------------------------

// A save that raises a signal on itself at the moment under test.
class InterruptedWriter : public AtomicFileWriter {
 public:
  InterruptedWriter(const std::string& target, Temporary temporary, int signal)
      : AtomicFileWriter(target, temporary), signal_(signal) {}

 protected:
  void beforeReplace() override { ::raise(signal_); }

 private:
  int signal_;
};

struct InterruptCase {
  int signal;
  const char* name;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class InterruptedSave : public testing::TestWithParam<std::tuple<InterruptCase, Temporary>> {};

// In a child, a save is interrupted by a real signal with the clean-up installed; the
// parent then finds the child killed by that signal and the folder as it was. A named
// temporary is interrupted while being written, an unnamed one in the moment it has a name.
TEST_P(InterruptedSave, SignalRemovesTheTemporaryAndStillEndsTheProgram) {
  const auto& [c, temporary] = GetParam();
  test::TempDir dir;
  const std::string target = dir.write("picture.ico", kOld);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      removeSaveTemporariesOnSignals();
      InterruptedWriter writer(target, temporary, c.signal);
      writer.writeExact(kNew.data(), kNew.size());
      if (temporary == Temporary::Named) ::raise(c.signal);
      writer.commit();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the signal did not end the program";
  EXPECT_EQ(WTERMSIG(status), c.signal);
  expectBytes(target, kOld);
  EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>());
}

const InterruptCase kInterrupts[] = {
    {SIGINT, "Interrupt"}, {SIGTERM, "Terminate"}, {SIGHUP, "HangUp"}};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave,
                         testing::Combine(testing::ValuesIn(kInterrupts),
                                          testing::Values(Temporary::Unnamed, Temporary::Named)),
                         caseAndTemporaryName<InterruptedSave::ParamType>);

TEST(InterruptedSaveIgnored, SignalTheProgramIgnoresStaysIgnored) {
  test::TempDir dir;
  const std::string target = dir.write("picture.ico", kOld);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As under nohup: a hang-up must not end the save.
    ::signal(SIGHUP, SIG_IGN);
    try {
      removeSaveTemporariesOnSignals();
      InterruptedWriter writer(target, Temporary::Unnamed, SIGHUP);
      writer.writeExact(kNew.data(), kNew.size());
      writer.commit();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expectBytes(target, kNew);
}

// ---- Sources without a size --------------------------------------------------------------

class PipeSource : public testing::Test {
 protected:
  void TearDown() override { limits::setMaxStorageBytes(limits::kMaxStorageBytes); }
};

TEST_F(PipeSource, IsReadToItsEnd) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bytes bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  Bytes read = readWholeFile(path);
  ::close(ends[0]);
  EXPECT_EQ(read, bytes);
}

TEST_F(PipeSource, EndlessSourceStopsAtTheStorageCap) {
  limits::setMaxStorageBytes(256 * 1024);
  try {
    readWholeFile("/dev/zero");
    FAIL() << "an endless source was read";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.message(),
              "Cannot open file \"/dev/zero\". File too large: a source without a size is read "
              "up to 256 KiB");
  }
}

TEST(FileSource, SeekGoesWhereItSaysOrFails) {
  // A seek the file cannot take must fail, not leave the next read where the file was.
  test::TempDir dir;
  const std::string path = dir.write("bytes.bin", Bytes{1, 2, 3, 4, 5, 6});
  FileStream file = FileStream::openRead(path);
  file.seek(4);
  std::uint8_t byte = 0;
  file.readExact(&byte, 1);
  EXPECT_EQ(byte, 5);
  EXPECT_THROW(file.seek(std::uint64_t{1} << 63), EReadError);
  EXPECT_THROW(file.seek(UINT64_MAX), EReadError);
}

}  // namespace
}  // namespace tarvello
