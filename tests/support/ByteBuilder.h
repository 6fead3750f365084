// Little-endian byte sequences for hand-made test files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvello::test {

// Appends fields in file order: ByteBuilder().u16(0x4D42).u32(70)...
class ByteBuilder {
 public:
  ByteBuilder& u8(std::uint8_t value);
  ByteBuilder& u16(std::uint16_t value);
  ByteBuilder& u32(std::uint32_t value);
  ByteBuilder& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
  ByteBuilder& bytes(const std::vector<std::uint8_t>& values);
  ByteBuilder& text(const std::string& characters);
  ByteBuilder& zeros(std::size_t count);
  // Overwrites a 32-bit field already written at `offset`.
  ByteBuilder& patchU32(std::size_t offset, std::uint32_t value);

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& build() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tarvello::test
