#include "io/Stream.h"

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

#include "base/Errors.h"
#include "base/Limits.h"
#include "io/ByteSource.h"

namespace tarvello {

void ReadStream::readExact(void* buffer, std::size_t count) {
  if (read(buffer, count) != count) throw EReadError();
}

void WriteStream::writeExact(const void* buffer, std::size_t count) {
  if (write(buffer, count) != count) throw EWriteError();
}

std::size_t MemoryStream::read(void* buffer, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - position_));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t MemoryStream::write(const void* buffer, std::size_t count) {
  std::uint64_t end = position_ + count;
  if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
  if (count > 0) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = end;
  return count;
}

namespace {

// read(2) may return fewer bytes than asked before the end; loop until it says the end.
std::size_t readFully(int fd, void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A source without a size (a pipe, a terminal, a process substitution) read to its end,
// never past the storage cap: an endless one fails, naming the cap, instead of taking all
// memory. The buffer grows by realloc, which moves a large block by remapping its pages
// rather than copying them, so the peak stays near what was read.
std::vector<std::uint8_t> readToEnd(int fd, const std::string& path) {
  const std::uint64_t cap = unsizedSourceCap();
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> buffer;
  std::uint64_t capacity = 0;
  std::uint64_t filled = 0;
  auto tooLarge = [&] {
    return EFOpenError(path, EFBIG,
                       "a source without a size is read up to " + limits::byteCountText(cap));
  };
  for (;;) {
    if (filled == capacity) {
      if (filled > cap) throw tooLarge();
      // One byte over the cap is enough to know the source is longer.
      const std::uint64_t next =
          std::min(std::max<std::uint64_t>(64 * 1024, capacity * 2), cap + 1);
      auto* grown = static_cast<std::uint8_t*>(
          std::realloc(buffer.get(), static_cast<std::size_t>(next)));
      if (!grown) throw EFOpenError(path, ENOMEM);
      (void)buffer.release();
      buffer.reset(grown);
      capacity = next;
    }
    ssize_t n = ::read(fd, buffer.get() + filled, static_cast<std::size_t>(capacity - filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFOpenError(path, errno);
    if (n == 0) break;
    filled += static_cast<std::uint64_t>(n);
  }
  if (filled > cap) throw tooLarge();
  return std::vector<std::uint8_t>(buffer.get(), buffer.get() + filled);
}

}  // namespace

FileStream FileStream::openRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw EFOpenError(path, code);
  }
  if (S_ISREG(st.st_mode)) return FileStream(fd, static_cast<std::uint64_t>(st.st_size));
  std::vector<std::uint8_t> held;
  try {
    held = readToEnd(fd, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return FileStream(std::move(held));
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(other.fd_),
      size_(other.size_),
      position_(other.position_),
      held_(std::move(other.held_)) {
  other.fd_ = -1;
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileStream::read(void* buffer, std::size_t count) {
  std::size_t n = 0;
  if (fd_ >= 0) {
    n = readFully(fd_, buffer, count);
  } else if (position_ < held_.size()) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(count, held_.size() - position_));
    // An empty read may come with no buffer at all.
    if (n > 0) std::memcpy(buffer, held_.data() + position_, n);
  }
  position_ += n;
  return n;
}

void FileStream::seek(std::uint64_t position) {
  // A position the file cannot take fails the read here, rather than leaving the next
  // read to take bytes from wherever the file was.
  if (fd_ >= 0 && (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
                   ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)) {
    throw EReadError();
  }
  position_ = position;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  FileStream file = FileStream::openRead(path);
  // A source without a size is already held whole: its bytes move out rather than being
  // copied a second time.
  if (file.fd_ < 0) return std::move(file.held_);
  // A file is taken whole only when a picture could need all of it: one longer than the
  // storage cap is refused before a byte of it is read, naming the cap.
  const std::uint64_t cap = unsizedSourceCap();
  if (file.size() > cap) {
    throw EFOpenError(path, EFBIG, "a file is read whole only up to " + limits::byteCountText(cap));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  bytes.resize(file.read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace tarvello
