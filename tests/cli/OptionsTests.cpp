// The numbers both command lines read: digits alone, within their bounds, never wrapped.
#include <gtest/gtest.h>

#include <limits>

#include "cli/Options.h"

namespace tarvello::cli {
namespace {

// The largest signed 64-bit value, 9223372036854775807, used as the upper bound where a case tests
// the very edge of what parseWholeNumber can hold.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// One row of the table: text is parsed against the inclusive bounds least and most, and value is
// what parseWholeNumber must return, with std::nullopt meaning the text is refused.
struct NumberCase {
  const char* name;
  const char* text;
  std::int64_t least;
  std::int64_t most;
  std::optional<std::int64_t> value;
};

// gtest prints a failing parameter through this, so a case shows by its name rather than as the
// struct's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class WholeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, IsReadOrRefused) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(parseWholeNumber(c.text, c.least, c.most), c.value);
}

// WouldWrap is 2^64 + 5: read into 64 bits with no overflow check, it would come back as 5, inside
// 1 to 10, so only a parser that catches the overflow refuses it.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumber,
    testing::Values(NumberCase{"Zero", "0", 0, 10, 0}, NumberCase{"LeadingZeros", "0007", 1, 10, 7},
                    NumberCase{"AtTheLeast", "1", 1, 10, 1},
                    NumberCase{"BelowTheLeast", "0", 1, 10, std::nullopt},
                    NumberCase{"AtTheMost", "256", 1, 256, 256},
                    NumberCase{"AboveTheMost", "257", 1, 256, std::nullopt},
                    NumberCase{"LargestThereIs", "9223372036854775807", 1, kMost, kMost},
                    NumberCase{"OneBeyondTheLargest", "9223372036854775808", 1, kMost,
                               std::nullopt},
                    // Digits enough to wrap a 64-bit number back into the bounds.
                    NumberCase{"WouldWrap", "18446744073709551621", 1, 10, std::nullopt},
                    NumberCase{"Empty", "", 0, 10, std::nullopt},
                    NumberCase{"Minus", "-0", 0, 10, std::nullopt},
                    NumberCase{"Plus", "+1", 0, 10, std::nullopt},
                    NumberCase{"SpaceBefore", " 1", 0, 10, std::nullopt},
                    NumberCase{"SpaceAfter", "1 ", 0, 10, std::nullopt},
                    NumberCase{"Suffix", "12k", 0, 100, std::nullopt},
                    NumberCase{"Fraction", "1.5", 0, 10, std::nullopt}),
    [](const testing::TestParamInfo<NumberCase>& c) { return std::string(c.param.name); });

TEST(NumberPair, TakesTwoNumbersOrOneForBothWhereAllowed) {
  using Pair = std::pair<std::int64_t, std::int64_t>;
  // Any character of the separator string splits the pair. With Single::BothSides a lone number
  // stands for both sides, as 48 gives (48, 48), while Single::Refused needs two numbers.
  EXPECT_EQ(parseNumberPair("16x32", "xX", 1, 256, Single::BothSides), Pair(16, 32));
  EXPECT_EQ(parseNumberPair("16X32", "xX", 1, 256, Single::BothSides), Pair(16, 32));
  EXPECT_EQ(parseNumberPair("48", "xX", 1, 256, Single::BothSides), Pair(48, 48));
  EXPECT_EQ(parseNumberPair("48", ",", 0, 99, Single::Refused), std::nullopt);
  EXPECT_EQ(parseNumberPair("3,0", ",", 0, 99, Single::Refused), Pair(3, 0));
  // Each side is held to the same bounds and the same digits-only rule, so a missing side, a third
  // number, 0 or 257 against 1 to 256, and spaces around the separator are all refused.
  for (const char* wrong : {"x16", "16x", "16x16x16", "16x0", "16x257", "16 x 16"}) {
    EXPECT_EQ(parseNumberPair(wrong, "xX", 1, 256, Single::BothSides), std::nullopt) << wrong;
  }
}

}  // namespace
}  // namespace tarvello::cli
