/*
 * Little-endian field reads over a byte span, each going through bytes(), which checks the span's
 * end and either throws or zero-fills, then moves the position on by the full count; putU16 and
 * putU32 store the same byte order into a growing buffer.
 */
#include "io/ByteReader.h"

#include <cstring>

#include "base/Errors.h"

namespace tarvello {

std::uint64_t ByteReader::remaining() const {
  // After seek() or a padded read the position can lie past the end; this gives 0 then instead of
  // wrapping.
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
  // Advances by the whole count even when padded, so later reads stay past the end and give zeros.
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
  // Low byte first: bytes 0x34 then 0x12 give 0x1234.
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
