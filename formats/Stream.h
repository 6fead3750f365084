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
  // (limits::maxStorageBytes) fails with "File too large" rather than filling memory.
  static FileStream openRead(const std::string& path);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&&) = delete;
  ~FileStream() override;

  std::size_t read(void* buffer, std::size_t count) override;
  std::uint64_t size() const override { return size_; }
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override;

 private:
  FileStream(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  explicit FileStream(std::vector<std::uint8_t> held)
      : fd_(-1), size_(held.size()), held_(std::move(held)) {}
  // -1 once a stream's bytes are held in memory.
  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> held_;
};

// Reads a whole file into memory, or throws EFOpenError.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Has SIGINT, SIGTERM and SIGHUP remove the temporary of every save in progress before
// the signal ends the program as it would have. A signal the program ignores or handles
// itself is left alone. Each program calls this once from its main.
void removeSaveTemporariesOnSignals();

// Saves a file the way cp and convert treat an existing target:
// - A regular file is written to a temporary in its folder that replaces it only on
//   commit(), so a failed save never harms it. The temporary has no name while it is
//   written (O_TMPFILE); where the file system cannot do that, it has a short name that
//   starts ".tarvello-". An existing file's permission bits, owner and group go over to
//   the replacement, the owner and group where the process may set them.
// - A symbolic link is written through: the file at the end of its chain is replaced in
//   its own folder and the link stays. A link to nothing is refused.
// - A file the user may not write is refused with "Permission denied". Root, whom the
//   system lets write anything, is refused a file without any write permission bit.
// - A writable file in a folder that refuses new files is written in place: its bytes
//   are held until commit(), then written over the old ones.
// - A device, FIFO or socket is written in place and never replaced; a FIFO without a
//   reader is refused at once rather than waited on.
// Failures throw EFCreateError naming the target as given, made absolute, with the
// system's reason.
class AtomicFileWriter : public WriteStream {
 public:
  // How the temporary of a regular file is made: without a name where the file system
  // allows, or always with one (what the fallback does; tests choose it to cover it).
  enum class Temporary { Unnamed, Named };

  // Works out where the bytes go and opens it, or throws EFCreateError (or, for a link
  // to nothing, an Exception saying so).
  explicit AtomicFileWriter(const std::string& targetPath,
                            Temporary temporary = Temporary::Unnamed);
  ~AtomicFileWriter() override;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Takes all `count` bytes or throws EFCreateError with the system's reason (a full
  // disk says "No space left on device").
  std::size_t write(const void* buffer, std::size_t count) override;

  // Finishes the save: the temporary replaces the target, or the held bytes go into it,
  // or a device's file is closed. Throws EFCreateError when that fails.
  void commit();

 protected:
  // Runs during commit() while the temporary has a name in the folder, just before it
  // replaces the target: the one moment an interruption could leave a named file behind.
  virtual void beforeReplace() {}

 private:
  enum class Mode { Replace, InPlace, Device };

  void openTarget(Temporary temporary);
  // Closes what is open and removes a temporary that still has a name.
  void release();
  [[noreturn]] void fail(int errorCode) const;
  // Makes the temporary in the folder; 0, or the system's reason it could not.
  int openTemporary(Temporary temporary);
  // Gives the unnamed temporary `name` in the folder; false, with errno set, if it cannot.
  bool linkUnnamed(const std::string& name) const;
  void nameTemporary();
  // Links the unnamed temporary in as the target; false if a file of that name is there.
  bool linkAsTarget();
  void forgetTemporary();
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t count);

  std::string target_;
  Mode mode_ = Mode::Replace;
  int folder_ = -1;
  std::string leaf_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool targetExisted_ = false;
  std::string temporary_;
  int cleanupSlot_ = -1;
  std::vector<std::uint8_t> held_;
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
