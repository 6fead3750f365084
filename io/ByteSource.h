// Files read by position, a piece at a time, so that what is read follows what a reader
// asks for and not how long the file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarvello {

// Bytes read where a reader asks for them. A regular file is read at the positions asked
// and nowhere else, so a file of any length whose structures name a few bytes costs those
// bytes. A source without a size (a pipe, a device, a process substitution) can only be
// read front to back: it is read as far as the furthest byte asked for, and what was read
// is kept, up to a cap past which it is refused.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Up to `count` bytes from `offset`; fewer only where the source ends.
  virtual std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) = 0;
  // The source's length. A source without a size is read to its end (or its cap) to learn it.
  virtual std::uint64_t size() = 0;
  // Whether size() answers without reading: false for a source read front to back, whose
  // length costs reading all of it.
  virtual bool knowsSize() const { return true; }

  // How many bytes have been taken from the file or memory behind the source so far.
  std::uint64_t bytesRead() const { return bytesRead_; }

 protected:
  std::uint64_t bytesRead_ = 0;
};

// The most bytes of a source without a size that are read and kept: the storage cap in
// force (limits::maxStorageBytes), the most pixel data any picture may make, so every file
// the program can take whole also comes through a pipe.
std::uint64_t unsizedSourceCap();

// Opens an existing file for reading by position, or throws EFOpenError naming the full
// path (a folder included). Reading a source without a size past unsizedSourceCap()
// throws EFOpenError with "File too large" naming the cap.
std::unique_ptr<ByteSource> openByteSource(const std::string& path);

// Bytes in memory, borrowed: they must outlive the source.
std::unique_ptr<ByteSource> memoryByteSource(std::span<const std::uint8_t> bytes);

}  // namespace tarvello
