/*
 * Appends fields to one growing byte vector in the order they are called, integers least
 * significant byte first; each call returns the builder so calls chain, and patchU32 rewrites a
 * field already written.
 */
#include "support/ByteBuilder.h"

namespace tarvello::test {

ByteBuilder& ByteBuilder::u8(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

ByteBuilder& ByteBuilder::u16(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value));
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  return *this;
}

ByteBuilder& ByteBuilder::u32(std::uint32_t value) {
  // Shifts of 0, 8, 16 and 24 put the low byte first: 70 becomes 46 00 00 00.
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}

ByteBuilder& ByteBuilder::bytes(const std::vector<std::uint8_t>& values) {
  bytes_.insert(bytes_.end(), values.begin(), values.end());
  return *this;
}

ByteBuilder& ByteBuilder::text(const std::string& characters) {
  bytes_.insert(bytes_.end(), characters.begin(), characters.end());
  return *this;
}

ByteBuilder& ByteBuilder::zeros(std::size_t count) {
  bytes_.insert(bytes_.end(), count, 0);
  return *this;
}

ByteBuilder& ByteBuilder::patchU32(std::size_t offset, std::uint32_t value) {
  // at() throws std::out_of_range if any of the four bytes lies past the end, so a patch never
  // grows the buffer.
  for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
  return *this;
}

}  // namespace tarvello::test
