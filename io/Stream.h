// Byte streams the picture files are read from and written to: memory, and files opened
// for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarvello {

// Bytes a picture file is read from: a run of known size that can be read from any
// position.
class ReadStream {
 public:
  virtual ~ReadStream() = default;
  // Reads up to `count` bytes; returns how many there were.
  virtual std::size_t read(void* buffer, std::size_t count) = 0;
  virtual std::uint64_t size() const = 0;
  virtual std::uint64_t position() const = 0;
  virtual void seek(std::uint64_t position) = 0;

  // Exactly `count` bytes, or EReadError.
  void readExact(void* buffer, std::size_t count);
  // Bytes from the position to the end.
  std::uint64_t remaining() const { return size() - position(); }
};

// Where a picture file is written: bytes taken in order, front to back, which is all the
// writers need and all a device or a pipe can give.
class WriteStream {
 public:
  virtual ~WriteStream() = default;
  // Writes up to `count` bytes; returns how many were taken.
  virtual std::size_t write(const void* buffer, std::size_t count) = 0;

  // Exactly `count` bytes, or EWriteError.
  void writeExact(const void* buffer, std::size_t count);
};

// Bytes held in memory, read and written at one position; writing past the end grows them.
class MemoryStream : public ReadStream, public WriteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::uint64_t size() const override { return bytes_.size(); }
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override { position_ = position; }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// A file opened for reading; closed when the object goes.
class FileStream : public ReadStream {
 public:
  // Opens an existing file for reading, or throws EFOpenError naming the full path. A
  // source that is not a regular file (a pipe, /dev/stdin, a process substitution) has
  // no size to ask for: it is read to its end here, and one longer than the storage cap
  // (limits::maxStorageBytes) fails with "File too large" naming the cap rather than
  // filling memory.
  static FileStream openRead(const std::string& path);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&&) = delete;
  ~FileStream() override;

  std::size_t read(void* buffer, std::size_t count) override;
  std::uint64_t size() const override { return size_; }
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override;

 private:
  friend std::vector<std::uint8_t> readWholeFile(const std::string& path);

  FileStream(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  explicit FileStream(std::vector<std::uint8_t> held)
      : fd_(-1), size_(held.size()), held_(std::move(held)) {}
  // -1 once a stream's bytes are held in memory.
  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> held_;
};

// Reads a whole file into memory, or throws EFOpenError: also, naming the cap, for a file
// longer than unsizedSourceCap() (io/ByteSource.h), which no picture needs whole.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

}  // namespace tarvello
