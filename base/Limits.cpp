/*
 * Keeps the process-wide caps on pixels and storage bytes, checks picture sizes against them, and
 * builds the message for each limit passed. The pixel and storage checks read the caps through
 * Limits::inForce, a copy taken at the call. A kept Limits value keeps its caps, while the setters
 * change what later copies see. Products go through checkedMul, so one that overflows counts as
 * over the limit.
 */
#include "base/Limits.h"

#include <algorithm>
#include <limits>

namespace tarvello::limits {

namespace {
// These start at the header's defaults; the setters replace them for every check made afterwards.
std::int64_t storageCap = kMaxStorageBytes;
std::int64_t pixelCap = kDefaultMaxPixels;

std::string overLimitText(std::int64_t width, std::int64_t height, const std::string& limit) {
  return "Image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is over the limit of " + limit;
}
}  // namespace

std::int64_t maxPixels() { return pixelCap; }

void setMaxPixels(std::int64_t pixels) { pixelCap = pixels; }

std::string overPixelLimitText(std::int64_t width, std::int64_t height) {
  return Limits::inForce().overPixelLimitText(width, height);
}

std::string overSideLimitText(std::int64_t width, std::int64_t height, std::int64_t side) {
  return overLimitText(width, height, std::to_string(side) + " pixels a side");
}

// Allows kDistinctRowPixelsPerByte pixels per data byte, never fewer than kDistinctRowPixelsFloor.
// The bytes are clamped first so that the product cannot pass int64's maximum.
std::int64_t distinctRowPixelsAllowed(std::uint64_t dataBytes) {
  // Data beyond what the product can hold is far past the floor anyway.
  const std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() /
                                                        kDistinctRowPixelsPerByte);
  const std::uint64_t bytes = std::min(dataBytes, most);
  return std::max(kDistinctRowPixelsFloor,
                  static_cast<std::int64_t>(bytes) * kDistinctRowPixelsPerByte);
}

std::string overDistinctRowsText(std::int64_t width, std::int64_t height, std::uint64_t dataBytes) {
  return "Image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels in " +
         std::to_string(dataBytes) + " bytes is over the limit of " +
         std::to_string(distinctRowPixelsAllowed(dataBytes)) + " pixels in rows that differ";
}

std::int64_t sourcePixelsAllowed(std::uint64_t fileBytes, int weight) {
  // A file beyond what the product can hold is far past the floor anyway.
  const std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() /
                                                        kSourcePixelsPerByte);
  const std::uint64_t bytes = std::min(fileBytes, most);
  const std::int64_t pixels =
      std::max(kSourcePixelsFloor, static_cast<std::int64_t>(bytes) * kSourcePixelsPerByte);
  // The allowance is split by weight, taken as at least 1: a weight of 2 halves it, and zero or a
  // negative weight leaves it whole.
  return pixels / std::max(weight, 1);
}

std::string overSourcePixelsText(std::int64_t width, std::int64_t height,
                                 std::uint64_t fileBytes, int weight) {
  return "Image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels in " +
         std::to_string(fileBytes) + " bytes is over the limit of " +
         std::to_string(sourcePixelsAllowed(fileBytes, weight)) +
         " pixels for a compressed source of its size";
}

// Whole MiB come before whole KiB: 3145728 gives "3 MiB", 2048 gives "2 KiB", 1500 gives "1500
// bytes", 1 gives "1 byte" and 0 gives "0 bytes".
std::string byteCountText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  if (bytes != 0 && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes != 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string overByteLimitText(const std::string& what, std::uint64_t bytes, std::uint64_t cap) {
  return what + " of " + std::to_string(bytes) + " bytes is over the limit of " + byteCountText(cap);
}

bool pixelsAllowed(std::int64_t width, std::int64_t height) {
  return Limits::inForce().pixelsAllowed(width, height);
}

std::int64_t maxStorageBytes() { return storageCap; }

void setMaxStorageBytes(std::int64_t bytes) { storageCap = bytes; }

std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b) {
  // A negative factor gives no product, so a negative side fails every check built on it. A
  // product past int64's maximum gives no product either.
  if (a < 0 || b < 0) return std::nullopt;
  if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a) return std::nullopt;
  return a * b;
}

std::int64_t rowStride(std::int64_t width, std::int64_t bitsPerPixel) {
  // Rows are padded to whole 32-bit words: 10 pixels at 4 bits are 40 bits, rounded up to 64, so 8
  // bytes.
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

bool storageAllowed(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel) {
  return Limits::inForce().storageAllowed(width, height, bitsPerPixel);
}

Limits Limits::inForce() {
  Limits caps;
  caps.maxPixels = pixelCap;
  caps.maxStorageBytes = storageCap;
  return caps;
}

bool Limits::pixelsAllowed(std::int64_t width, std::int64_t height) const {
  // A zero side gives zero pixels and passes here, unlike storageAllowed; a negative side or an
  // overflowing product fails.
  auto pixels = checkedMul(width, height);
  return pixels && *pixels <= maxPixels;
}

bool Limits::storageAllowed(std::int64_t width, std::int64_t height,
                            std::int64_t bitsPerPixel) const {
  // A zero or negative side, a side past kMaxDimension, or a depth outside 1 to 32 is refused
  // before any storage is worked out.
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
  if (bitsPerPixel <= 0 || bitsPerPixel > 32) return false;
  auto bytes = checkedMul(rowStride(width, bitsPerPixel), height);
  return bytes && *bytes <= maxStorageBytes;
}

std::string Limits::overPixelLimitText(std::int64_t width, std::int64_t height) const {
  return overLimitText(width, height, std::to_string(maxPixels) + " pixels");
}

}  // namespace tarvello::limits
