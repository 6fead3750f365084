#include "base/Crc32.h"

#include <array>

namespace tarvello::crc32 {

namespace {

// The generator polynomial with bit 31 holding x^0 and bit 0 x^31: the register shifts
// right, so the next higher power sits one bit lower.
constexpr std::uint32_t kPolynomial = 0xEDB88320;
constexpr std::uint32_t kOne = 0x80000000;  // x^0

constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
    table[byte] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();

// a times b, modulo the generator.
std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t term = kOne; term != 0; term >>= 1) {
    if (a & term) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;  // b times x
  }
  return product;
}

}  // namespace

std::uint32_t update(std::uint32_t state, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) state = (state >> 8) ^ kTable[(state ^ byte) & 0xFF];
  return state;
}

std::uint32_t updateZeros(std::uint32_t state, std::uint64_t count) {
  // A zero byte multiplies the register by x^8, so `count` of them multiply it by
  // x^(8 count), raised here by squaring.
  std::uint32_t factor = kOne;
  std::uint32_t power = kOne >> 8;  // x^8
  for (; count != 0; count >>= 1) {
    if (count & 1) factor = multiply(factor, power);
    power = multiply(power, power);
  }
  return multiply(factor, state);
}

}  // namespace tarvello::crc32
