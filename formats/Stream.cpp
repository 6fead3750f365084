#include "formats/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "graphics/Errors.h"

namespace tarvello {

void Stream::readExact(void* buffer, std::size_t count) {
  if (read(buffer, count) != count) throw EReadError();
}

void Stream::writeExact(const void* buffer, std::size_t count) {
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

std::size_t writeFully(int fd, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The process's file-creation mask. The only way to read it is to set it and set it back;
// two saves on different threads doing that at once could each read the 0 the other left
// for a moment, and one would then put 0 back for the rest of the run. Saves take turns.
// While it is 0, a file made elsewhere is only ever a temporary, which mkstemp makes
// private whatever the mask.
mode_t creationMask() {
  static std::mutex turn;
  std::lock_guard<std::mutex> lock(turn);
  mode_t current = ::umask(0);
  ::umask(current);
  return current;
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
  return FileStream(fd, static_cast<std::uint64_t>(st.st_size));
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(other.fd_), size_(other.size_), position_(other.position_) {
  other.fd_ = -1;
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileStream::read(void* buffer, std::size_t count) {
  std::size_t n = readFully(fd_, buffer, count);
  position_ += n;
  return n;
}

std::size_t FileStream::write(const void*, std::size_t) { return 0; }

void FileStream::seek(std::uint64_t position) {
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0) position_ = position;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  FileStream file = FileStream::openRead(path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  bytes.resize(file.read(bytes.data(), bytes.size()));
  return bytes;
}

AtomicFileWriter::AtomicFileWriter(const std::string& targetPath) : target_(targetPath) {
  std::filesystem::path target(targetPath);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A target that is a folder can never be replaced by a file; say so before any work.
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) throw EFCreateError(targetPath, EISDIR);
  // native() rather than string(): GCC 12 at -O3 warns falsely (-Wrestrict) on "." + a temporary.
  std::string pattern = (folder / ("." + target.filename().native() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw EFCreateError(targetPath, errno);
  temporary_ = name.data();
  // mkstemp makes the file private; a saved picture gets the usual permissions.
  ::fchmod(fd_, 0666 & ~creationMask());
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::size_t AtomicFileWriter::read(void*, std::size_t) { return 0; }

std::size_t AtomicFileWriter::write(const void* buffer, std::size_t count) {
  std::size_t n = writeFully(fd_, buffer, count);
  position_ += n;
  size_ = std::max(size_, position_);
  return n;
}

void AtomicFileWriter::seek(std::uint64_t position) {
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0) position_ = position;
}

void AtomicFileWriter::commit() {
  // No fsync: the rename is what keeps a failed save from harming the old file, and the
  // file system orders a replace-by-rename after the new data on its own (ext4 and others
  // do so for exactly this pattern), while syncing would cost more than the conversion.
  int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw EWriteError();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw EFCreateError(target_, errno);
  temporary_.clear();
}

std::uint64_t ByteReader::remaining() const {
  return position_ >= bytes_.size() ? 0 : bytes_.size() - position_;
}

void ByteReader::bytes(std::uint8_t* out, std::size_t count) {
  std::uint64_t available = remaining();
  if (available < count) {
    if (!zeroPadded_) throw EReadError();
    std::memcpy(out, bytes_.data() + position_, static_cast<std::size_t>(available));
    std::memset(out + available, 0, count - static_cast<std::size_t>(available));
  } else if (count > 0) {
    std::memcpy(out, bytes_.data() + position_, count);
  }
  position_ += count;
}

void ByteReader::skip(std::uint64_t count) {
  if (!zeroPadded_ && remaining() < count) throw EReadError();
  position_ += count;
}

std::uint8_t ByteReader::u8() {
  std::uint8_t b[1];
  bytes(b, 1);
  return b[0];
}

std::uint16_t ByteReader::u16() {
  std::uint8_t b[2];
  bytes(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::u32() {
  std::uint8_t b[4];
  bytes(b, 4);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

std::int32_t ByteReader::i32() { return static_cast<std::int32_t>(u32()); }

void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace tarvello
