// The one place that caps what a file may make the program allocate, with checked size helpers.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvello::limits {

// A side longer than this is not a picture anyone can view; it also keeps every
// width x bits product far inside 64 bits.
inline constexpr std::int64_t kMaxDimension = 65535;

// Pixel storage for one picture. A gibibyte holds a 16384 x 16384 picture at 32 bits,
// far beyond any bitmap or icon a desktop shows, and keeps a hostile header from
// asking for more memory than the machine has.
inline constexpr std::int64_t kMaxStorageBytes = std::int64_t{1} << 30;

// PNG images inside icon files: the format allows 2^31 - 1 per side, icons use 256.
// Decoding a PNG costs width x height x 4 bytes, so it passes the storage cap as well.
inline constexpr std::int64_t kMaxPngDimension = 16384;

// An icon image's data is only ever read from the file that holds it, so no more than
// the file's own length is allocated for it, whatever its directory entry claims.

// a x b, or nothing when the product leaves the non-negative 64-bit range.
std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b);

// Bytes in a row of `width` pixels of `bitsPerPixel` bits, padded to whole 32-bit words.
std::int64_t rowStride(std::int64_t width, std::int64_t bitsPerPixel);

// The storage cap in force: kMaxStorageBytes, unless a fuzzing run has lowered it to keep
// each input within its memory and time budget.
std::int64_t maxStorageBytes();
void setMaxStorageBytes(std::int64_t bytes);

// Whether storage of width x height at the given depth may be made: both sides within
// kMaxDimension (and positive), the bytes within the storage cap in force.
bool storageAllowed(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel);

}  // namespace tarvello::limits
