// The one bounds-checked little-endian reader of raw file bytes, and the stores the
// writers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvello {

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
