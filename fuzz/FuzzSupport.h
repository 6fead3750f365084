// What every fuzz target sets up before its first input.
#pragma once

#include "base/Limits.h"

namespace tarvello::fuzz {

// Every input's cost is paid millions of times in a fuzzing run, and the decoders' faults
// lie in headers, tables, run lengths and offsets, not in how many pixels follow them. So
// these runs cap picture storage at 256 KiB: a full 256 x 256 icon at 32 bits still fits,
// while a header claiming more is refused at once rather than filled with zeros. The cap
// itself and the refusal at it are tested on their own.
inline constexpr std::int64_t kStorageBytes = std::int64_t{256} << 10;

// The described program's code reads its caps from the process; the RGBA readers are
// handed fuzzLimits() instead.
inline void prepare() {
  static const bool prepared = [] {
    limits::setMaxStorageBytes(kStorageBytes);
    return true;
  }();
  (void)prepared;
}

// The same caps as a value, for the readers that take one.
inline limits::Limits fuzzLimits() {
  limits::Limits caps;
  caps.maxStorageBytes = kStorageBytes;
  return caps;
}

}  // namespace tarvello::fuzz
