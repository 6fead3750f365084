// The CRC-32 that guards every PNG chunk, with a way to run it over a long stretch of zero
// bytes without visiting them.
#pragma once

#include <cstdint>
#include <span>

namespace tarvello::crc32 {

// The running register before the final inversion: start from kStart, and the checksum is
// the register with every bit inverted.
inline constexpr std::uint32_t kStart = 0xFFFFFFFF;

inline std::uint32_t finish(std::uint32_t state) { return ~state; }

// The register after `bytes`.
std::uint32_t update(std::uint32_t state, std::span<const std::uint8_t> bytes);

// The register after `count` zero bytes, in time that grows with the bits of `count`.
std::uint32_t updateZeros(std::uint32_t state, std::uint64_t count);

}  // namespace tarvello::crc32
