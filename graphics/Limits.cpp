/*
 * Keeps the storage cap in force, which can be changed at run time, and decides whether a
 * picture's word-padded rows times its height fit under it, using a multiply that checks for
 * overflow.
 */
#include "graphics/Limits.h"

#include <limits>

namespace tarvello::limits {

namespace {
std::int64_t storageCap = kMaxStorageBytes;
}  // namespace

std::int64_t maxStorageBytes() { return storageCap; }

void setMaxStorageBytes(std::int64_t bytes) { storageCap = bytes; }

std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0) return std::nullopt;
  // Dividing before comparing keeps the test itself from overflowing; a zero factor gives zero.
  if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a) return std::nullopt;
  return a * b;
}

std::int64_t rowStride(std::int64_t width, std::int64_t bitsPerPixel) {
  // Example: width 3 at 24 bits is 72 bits, which rounds up to 96 bits, or 12 bytes.
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

bool storageAllowed(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
  if (bitsPerPixel <= 0 || bitsPerPixel > 32) return false;
  auto bytes = checkedMul(rowStride(width, bitsPerPixel), height);
  return bytes && *bytes <= storageCap;
}

}  // namespace tarvello::limits
