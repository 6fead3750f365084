// Working storage taken from the heap or mapped in huge pages: zero when asked, every byte
// usable, mapped storage on a huge page's boundary, ownership passed on by moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/LargeBuffer.h"

namespace tarvello {
namespace {

struct SizeCase {
  const char* name;
  std::size_t size;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class LargeBufferSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(LargeBufferSizes, ZeroFilledHoldsEveryByteAndMappedStartsOnAHugePage) {
  const std::size_t size = GetParam().size;
  // Storage given back dirty first, so a zero fill that is skipped shows.
  for (int round = 0; round < 2; ++round) {
    LargeBuffer buffer(size, LargeBuffer::Fill::Zero);
    ASSERT_EQ(buffer.size(), size);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_TRUE(
        std::all_of(buffer.data(), buffer.data() + size, [](std::uint8_t b) { return b == 0; }));
    if (size >= large::kMappedBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % large::kHugePageBytes, 0u);
    }
    std::fill(buffer.data(), buffer.data() + size, std::uint8_t{0xA5});
    EXPECT_TRUE(size == 0 || buffer.data()[size - 1] == 0xA5);
  }
}

TEST_P(LargeBufferSizes, MovingHandsTheStorageOver) {
  const std::size_t size = GetParam().size;
  LargeBuffer first(size, LargeBuffer::Fill::Uninitialised);
  std::fill(first.data(), first.data() + size, std::uint8_t{7});
  std::uint8_t* const bytes = first.data();
  LargeBuffer second(std::move(first));
  EXPECT_EQ(second.data(), bytes);
  EXPECT_EQ(second.size(), size);
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  LargeBuffer third(1, LargeBuffer::Fill::Zero);
  third = std::move(second);
  EXPECT_EQ(third.data(), bytes);
  EXPECT_TRUE(size == 0 || third.data()[size - 1] == 7);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBufferSizes,
                         testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                         SizeCase{"JustBelowMapped", large::kMappedBytes - 1},
                                         SizeCase{"SmallestMapped", large::kMappedBytes},
                                         SizeCase{"OneHugePage", large::kHugePageBytes},
                                         SizeCase{"PastAHugePage", large::kHugePageBytes + 4097}),
                         [](const testing::TestParamInfo<SizeCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(LargeAllocator, ContainersGrowAcrossTheMappedSizeAndKeepTheirContents) {
  // Growing from heap storage into mapped storage and back down by copying keeps every
  // element, and a value-initialised container is zero however its storage was taken.
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> values;
  for (std::uint32_t i = 0; i < 300000; ++i) values.push_back(i * 2654435761u);
  for (std::uint32_t i = 0; i < 300000; ++i) ASSERT_EQ(values[i], i * 2654435761u) << i;
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> copy(values.begin(),
                                                                 values.begin() + 1000);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), values.begin()));
  const std::vector<std::uint8_t, LargeAllocator<std::uint8_t>> zeros(3 * large::kMappedBytes);
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace tarvello
