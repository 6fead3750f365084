#include "io/Save.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>

#include "base/Contract.h"
#include "base/Errors.h"
#include "base/Limits.h"

namespace tarvello {

namespace {

// The names a signal handler removes: a folder (held open) and a temporary's name in it.
// Plain fixed storage and lock-free atomics, so the handler touches nothing else.
struct CleanupSlot {
  static constexpr int kFree = -1;
  static constexpr int kClaimed = -2;
  std::atomic<int> folder{kFree};
  char name[32] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

// More saves at once than any of the programs runs; a save beyond them still works, only
// without the clean-up on a signal.
constexpr int kCleanupSlots = 64;
CleanupSlot cleanupSlots[kCleanupSlots];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporariesAndResignal(int signal) {
  const int saved = errno;
  for (CleanupSlot& slot : cleanupSlots) {
    const int folder = slot.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  // SA_RESETHAND has put the default action back, so once this returns the raised signal
  // ends the program as it would have without us.
  ::raise(signal);
  errno = saved;
}

int claimCleanupSlot(int folder, const std::string& name) {
  for (int i = 0; i < kCleanupSlots; ++i) {
    int expected = CleanupSlot::kFree;
    if (cleanupSlots[i].folder.compare_exchange_strong(expected, CleanupSlot::kClaimed)) {
      std::memcpy(cleanupSlots[i].name, name.c_str(), name.size() + 1);
      cleanupSlots[i].folder.store(folder, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void releaseCleanupSlot(int slot) {
  if (slot >= 0) cleanupSlots[slot].folder.store(CleanupSlot::kFree, std::memory_order_release);
}

// Holds off the clean-up signals while a temporary's name and its slot come into being
// together, so no signal falls between the two.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A name no other save picks: ".tarvello-" and 12 letters from a per-process random start.
std::string temporaryName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  std::uint64_t value =
      counter.fetch_add(0x9E3779B97F4A7C15ULL) ^ (static_cast<std::uint64_t>(::getpid()) << 40);
  std::string name = ".tarvello-";
  for (int i = 0; i < 12; ++i) {
    name += kLetters[value % 36];
    value /= 36;
    value ^= value << 13;
  }
  return name;
}

// Whether this user may write the existing file. For root the system says yes to every
// file, so a file without any write bit is taken as protected on purpose and refused,
// as it is for everyone else.
bool mayWrite(const std::string& path, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The file a target names: itself, or the file at the end of its chain of links.
struct ResolvedTarget {
  std::string path;
  bool exists = false;
  struct stat st {};
};

}  // namespace

void removeSaveTemporariesOnSignals() {
  for (int signal : kCleanupSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    // An ignored signal (nohup) stays ignored; a program's own handler stays in charge.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndResignal;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

AtomicFileWriter::AtomicFileWriter(const std::string& targetPath, Temporary temporary)
    : target_(targetPath) {
  // A constructor that throws gets no destructor: what was opened goes here instead.
  try {
    openTarget(temporary);
  } catch (...) {
    release();
    throw;
  }
}

void AtomicFileWriter::openTarget(Temporary temporary) {
  const std::string& targetPath = target_;
  ResolvedTarget file{targetPath};
  struct stat link {};
  if (::stat(targetPath.c_str(), &file.st) == 0) {
    file.exists = true;
    if (S_ISDIR(file.st.st_mode)) fail(EISDIR);
    if (::lstat(targetPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Written through, as cp does: the file the chain ends at is replaced in its own
      // folder, and every link keeps pointing at it.
      std::unique_ptr<char, decltype(&std::free)> real(::realpath(targetPath.c_str(), nullptr),
                                                       &std::free);
      if (!real) fail(errno);
      file.path = real.get();
    }
  } else {
    const int missing = errno;
    if (missing != ENOENT) fail(missing);
    if (::lstat(targetPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Creating the file a dangling link names could put it anywhere; cp refuses too.
      throw Exception("Cannot create file \"" + absolutePath(targetPath) +
                      "\". Not writing through a dangling symbolic link");
    }
  }

  if (file.exists && !S_ISREG(file.st.st_mode)) {
    // Devices, FIFOs and sockets are written where they are. A FIFO is opened as cp
    // opens it, waiting for its reader, so `cat fifo` started a moment later still gets
    // the picture; a signal that ends the program ends the wait, and there is no
    // temporary to leave behind.
    mode_ = Mode::Device;
    do {
      fd_ = ::open(file.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) fail(errno);
    return;
  }
  if (file.exists && !mayWrite(file.path, file.st)) fail(EACCES);

  std::filesystem::path path(file.path);
  leaf_ = path.filename().native();
  if (leaf_.empty() || leaf_ == "." || leaf_ == "..") fail(EISDIR);
  std::string folder = path.parent_path().native();
  if (folder.empty()) folder = ".";
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) fail(errno);
  targetExisted_ = file.exists;

  if (const int refused = openTemporary(temporary)) {
    // A folder that refuses new files still lets a writable file in it be rewritten.
    if (!file.exists || (refused != EACCES && refused != EPERM)) fail(refused);
    mode_ = Mode::InPlace;
    fd_ = ::open(file.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail(errno);
    return;
  }
  if (file.exists) {
    // As root, or a member of the group, the replacement keeps the old owner and group;
    // a user without that privilege saves the file as its own, which is no failure.
    if (::fchown(fd_, file.st.st_uid, file.st.st_gid) != 0) {
      (void)::fchown(fd_, static_cast<uid_t>(-1), file.st.st_gid);
    }
    // After fchown, which clears set-user-ID and set-group-ID bits.
    if (::fchmod(fd_, file.st.st_mode & 07777) != 0) fail(errno);
  }
}

void AtomicFileWriter::fail(int errorCode) const { throw EFCreateError(target_, errorCode); }

int AtomicFileWriter::openTemporary(Temporary temporary) {
  // Linking an unnamed file in later goes through /proc, so without /proc it needs a name.
  if (temporary == Temporary::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      unnamed_ = true;
      return 0;
    }
    // File systems and kernels without O_TMPFILE say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName();
    SignalsHeld held;
    fd_ = ::openat(folder_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = name;
      cleanupSlot_ = claimCleanupSlot(folder_, temporary_);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool AtomicFileWriter::linkUnnamed(const std::string& name) const {
  // An unnamed file is reached through /proc; linking follows that path to the file.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void AtomicFileWriter::nameTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName();
    SignalsHeld held;
    if (linkUnnamed(name)) {
      temporary_ = name;
      cleanupSlot_ = claimCleanupSlot(folder_, temporary_);
      return;
    }
    if (errno != EEXIST) fail(errno);
  }
  fail(EEXIST);
}

bool AtomicFileWriter::linkAsTarget() {
  // A new file gets its own name at once: one change to the folder rather than a name
  // and a rename, which is what a batch of new files waits on. Linking never replaces,
  // so a file that appeared under that name meanwhile is replaced by the usual rename.
  if (!linkUnnamed(leaf_)) {
    if (errno == EEXIST) return false;
    fail(errno);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    // The file could not be finished: the name given to it a moment ago goes again.
    const int reason = errno;
    ::unlinkat(folder_, leaf_.c_str(), 0);
    fail(reason);
  }
  return true;
}

void AtomicFileWriter::forgetTemporary() {
  SignalsHeld held;
  releaseCleanupSlot(cleanupSlot_);
  cleanupSlot_ = -1;
  temporary_.clear();
}

AtomicFileWriter::~AtomicFileWriter() { release(); }

void AtomicFileWriter::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlinkat(folder_, temporary_.c_str(), 0);
    forgetTemporary();
  }
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

void AtomicFileWriter::writeOut(std::uint64_t offset, const void* buffer, std::size_t count) {
  // A place no file offset can name is past any file the system could make.
  constexpr auto kLastOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > kLastOffset || count > kLastOffset - offset) fail(EFBIG);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = mode_ == Mode::Device
                    ? ::write(fd_, in + done, count - done)
                    : ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    // A zero-length write of a non-empty buffer only happens when no room is left.
    if (n == 0) fail(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

bool AtomicFileWriter::takesBytesInOrderOnly(const std::string& targetPath) {
  // stat follows the links, as opening does. A directory or a path that cannot be looked
  // at is left to the constructor, which says why it cannot be saved to.
  struct stat st {};
  return ::stat(targetPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void AtomicFileWriter::writeAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  expects(mode_ != Mode::Device, "bytes placed at an offset of a file that takes them in order");
  if (mode_ == Mode::InPlace) {
    // Held until commit, so a picture that fails to encode never touches the file.
    const std::uint64_t end = offset + count;
    if (end > held_.size()) held_.resize(static_cast<std::size_t>(end));
    if (count > 0) std::memcpy(held_.data() + offset, buffer, count);
  } else {
    writeOut(offset, buffer, count);
  }
  size_ = std::max(size_, offset + count);
}

std::size_t AtomicFileWriter::write(const void* buffer, std::size_t count) {
  if (mode_ == Mode::Device) {
    writeOut(position_, buffer, count);
    size_ = std::max(size_, position_ + count);
  } else {
    writeAt(position_, buffer, count);
  }
  position_ += count;
  return count;
}

void AtomicFileWriter::commit() {
  if (mode_ == Mode::InPlace) {
    // The one way a save can harm the old file: a failure from here on (a full disk)
    // leaves it partly written, since its folder gave no room for a whole new one.
    writeOut(0, held_.data(), held_.size());
    if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) fail(errno);
  }
  // No fsync: the rename is what keeps a failed save from harming the old file, and the
  // file system orders a replace-by-rename after the new data on its own (ext4 and others
  // do so for exactly this pattern), while syncing would cost more than the conversion.
  if (unnamed_ && mode_ == Mode::Replace && !targetExisted_ && linkAsTarget()) return;
  if (unnamed_) nameTemporary();
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) fail(errno);
  if (mode_ != Mode::Replace) return;
  beforeReplace();
  if (::renameat(folder_, temporary_.c_str(), folder_, leaf_.c_str()) != 0) fail(errno);
  forgetTemporary();
}

}  // namespace tarvello
