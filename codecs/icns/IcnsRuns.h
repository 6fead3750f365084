// The runs of the classic macOS icon images: each channel packed on its own, a byte below
// 0x80 copying that many plus one bytes as they are, a byte from 0x80 repeating the next
// byte that many less 125 times (3 to 130).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvello {

// Unpacks `count` values of one channel from the runs at data[from...] into out[0],
// out[stride], ... and returns where the runs end. Runs that stop short of `count`, or a
// run that would carry past it, fail with EInvalidGraphic kIcnsImageNotValid: nothing is
// written outside the `count` values, nor read past the data.
std::size_t unpackIcnsChannel(std::span<const std::uint8_t> data, std::size_t from,
                              std::size_t count, std::uint8_t* out, std::size_t stride);

// Appends the runs of `count` values at in[0], in[stride], ... to `out`. With
// `literalFirstRun`, the first repeat is written as a copy of its first byte followed by a
// repeat of the rest (or, for a repeat of three, as a copy of three): the same values in
// two more bytes.
void packIcnsChannel(const std::uint8_t* in, std::size_t count, std::size_t stride,
                     std::vector<std::uint8_t>& out, bool literalFirstRun = false);

}  // namespace tarvello
