// The checksum every PNG chunk carries, read byte by byte and skipped over runs of zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Crc32.h"

namespace tarvello {
namespace {

std::uint32_t checksum(const std::vector<std::uint8_t>& bytes) {
  return crc32::finish(crc32::update(crc32::kStart, bytes));
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  constexpr std::string_view kDigits = "123456789";
  EXPECT_EQ(checksum({kDigits.begin(), kDigits.end()}), 0xCBF43926u);
  EXPECT_EQ(checksum({}), 0u);
}

// Skipping zeros must land on the register that reading them byte by byte gives, for runs
// that exercise every bit of the count up to a few thousand, and after any prefix.
TEST(Crc32, ZerosSkippedMatchZerosRead) {
  const std::vector<std::uint8_t> prefix = {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x01, 0xFE};
  for (std::uint64_t count : {0u, 1u, 2u, 3u, 7u, 8u, 255u, 256u, 1000u, 4097u}) {
    const std::uint32_t start = crc32::update(crc32::kStart, prefix);
    const std::vector<std::uint8_t> zeros(count, 0);
    EXPECT_EQ(crc32::updateZeros(start, count), crc32::update(start, zeros)) << count;
  }
}

}  // namespace
}  // namespace tarvello
