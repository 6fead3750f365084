// Byte streams the picture files are read from and written to, and the one
// bounds-checked little-endian reader of raw file bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarvello {

// A readable, writable, seekable run of bytes.
class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to `count` bytes; returns how many there were.
  virtual std::size_t read(void* buffer, std::size_t count) = 0;
  // Writes up to `count` bytes; returns how many were taken.
  virtual std::size_t write(const void* buffer, std::size_t count) = 0;
  virtual std::uint64_t size() const = 0;
  virtual std::uint64_t position() const = 0;
  virtual void seek(std::uint64_t position) = 0;

  // Exactly `count` bytes, or EReadError.
  void readExact(void* buffer, std::size_t count);
  // Exactly `count` bytes, or EWriteError.
  void writeExact(const void* buffer, std::size_t count);
  // Bytes from the position to the end.
  std::uint64_t remaining() const { return size() - position(); }
};

// A stream over bytes held in memory; writing past the end grows it.
class MemoryStream : public Stream {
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
class FileStream : public Stream {
 public:
  // Opens an existing file for reading, or throws EFOpenError naming the full path.
  static FileStream openRead(const std::string& path);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&&) = delete;
  ~FileStream() override;

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::uint64_t size() const override { return size_; }
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override;

 private:
  FileStream(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

// Reads a whole file into memory, or throws EFOpenError.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Writes a file so that it appears whole or not at all: the bytes go to a new temporary
// file in the target's folder, which replaces the target only on commit(). A writer
// dropped without commit removes its temporary, so a failed save never harms an
// existing file of that name.
class AtomicFileWriter : public Stream {
 public:
  // Makes the temporary, or throws EFCreateError naming the target's full path.
  explicit AtomicFileWriter(const std::string& targetPath);
  ~AtomicFileWriter() override;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  std::size_t read(void* buffer, std::size_t count) override;
  std::size_t write(const void* buffer, std::size_t count) override;
  std::uint64_t size() const override { return size_; }
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override;

  // Closes the temporary and renames it over the target; throws EWriteError when the
  // bytes cannot be closed out, EFCreateError when the rename fails.
  void commit();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// Little-endian fields from a span of file bytes. Every read is bounds-checked: a read
// past the end throws EReadError, or, for a reader made zero-padded, gives zero bytes
// (icon data that runs past the end of its file reads as zeros).
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, bool zeroPadded = false)
      : bytes_(bytes), zeroPadded_(zeroPadded) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::int32_t i32();
  // Copies `count` bytes into `out`.
  void bytes(std::uint8_t* out, std::size_t count);
  void skip(std::uint64_t count);

  std::uint64_t position() const { return position_; }
  void seek(std::uint64_t position) { position_ = position; }
  std::uint64_t remaining() const;

 private:
  std::span<const std::uint8_t> bytes_;
  bool zeroPadded_;
  std::uint64_t position_ = 0;
};

// Little-endian stores into a byte buffer, for the writers.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t value);
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value);
inline void putI32(std::vector<std::uint8_t>& out, std::int32_t value) {
  putU32(out, static_cast<std::uint32_t>(value));
}

}  // namespace tarvello
