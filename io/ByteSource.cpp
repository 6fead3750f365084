#include "io/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/Errors.h"
#include "base/Limits.h"

namespace tarvello {

namespace {

// pread(2) may return fewer bytes than asked before the end; loop until it says the end.
std::size_t readFullyAt(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A descriptor closed when its owner goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A regular file: its size from the file system, its bytes where they are asked for.
class RegularFileSource final : public ByteSource {
 public:
  RegularFileSource(Descriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) override {
    if (offset >= size_) return {};
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    std::vector<std::uint8_t> bytes(wanted);
    // A file cut shorter since it was opened gives fewer bytes, never stale ones.
    bytes.resize(readFullyAt(fd_.get(), bytes.data(), wanted, offset));
    bytesRead_ += bytes.size();
    return bytes;
  }

  std::uint64_t size() override { return size_; }

 private:
  Descriptor fd_;
  std::uint64_t size_;
};

// A source read front to back, as far as the furthest byte asked for and no further.
class UnsizedSource final : public ByteSource {
 public:
  UnsizedSource(Descriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) override {
    fill(offset + count);
    if (offset >= held_.size()) return {};
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, held_.size() - offset));
    return std::vector<std::uint8_t>(held_.begin() + static_cast<std::ptrdiff_t>(offset),
                                     held_.begin() + static_cast<std::ptrdiff_t>(offset + n));
  }

  std::uint64_t size() override {
    fill(unsizedSourceCap() + 1);
    return held_.size();
  }

  bool knowsSize() const override { return false; }

 private:
  // Reads on until `wanted` bytes are held or the source ends. Asking for more than the cap
  // fails, so an endless source ends in a refusal that names the cap, never in all memory.
  void fill(std::uint64_t wanted) {
    const std::uint64_t cap = unsizedSourceCap();
    // One byte over the cap is enough to know the source is longer than it.
    wanted = std::min(wanted, cap + 1);
    while (!ended_ && held_.size() < wanted) {
      if (held_.size() == held_.capacity()) {
        // Growth doubles, but never reserves more than one byte past the cap.
        const std::uint64_t next =
            std::min<std::uint64_t>(std::max<std::uint64_t>(kChunk, 2 * held_.capacity()), cap + 1);
        held_.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(next, held_.size() + 1)));
      }
      const std::size_t before = held_.size();
      const std::size_t room = held_.capacity() - before;
      held_.resize(held_.capacity());
      ssize_t n;
      do {
        n = ::read(fd_.get(), held_.data() + before, room);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        const int code = errno;
        held_.resize(before);
        throw EFOpenError(path_, code);
      }
      held_.resize(before + static_cast<std::size_t>(n));
      bytesRead_ += static_cast<std::uint64_t>(n);
      if (n == 0) ended_ = true;
    }
    // A read may bring in a byte past the cap that no one asked for; only a reader that
    // asks past the cap is refused.
    if (wanted > cap && held_.size() > cap) {
      throw EFOpenError(path_, EFBIG,
                        "a source without a size is read up to " + limits::byteCountText(cap));
    }
  }

  static constexpr std::uint64_t kChunk = 64 * 1024;
  Descriptor fd_;
  std::string path_;
  std::vector<std::uint8_t> held_;
  bool ended_ = false;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) override {
    if (offset >= bytes_.size()) return {};
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    bytesRead_ += n;
    return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(n));
  }

  std::uint64_t size() override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::uint64_t unsizedSourceCap() { return static_cast<std::uint64_t>(limits::maxStorageBytes()); }

std::unique_ptr<ByteSource> openByteSource(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError(path, errno);
  Descriptor owned(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EFOpenError(path, errno);
  if (S_ISDIR(st.st_mode)) throw EFOpenError(path, EISDIR);
  if (S_ISREG(st.st_mode)) {
    return std::make_unique<RegularFileSource>(std::move(owned),
                                               static_cast<std::uint64_t>(st.st_size));
  }
  return std::make_unique<UnsizedSource>(std::move(owned), path);
}

std::unique_ptr<ByteSource> memoryByteSource(std::span<const std::uint8_t> bytes) {
  return std::make_unique<MemorySource>(bytes);
}

}  // namespace tarvello
