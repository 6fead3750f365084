// A broken promise names the place that relied on it, not the checking helper's own.
#include <gtest/gtest.h>

#include <string>

#include "base/Contract.h"

namespace tarvello {
namespace {

void relyOnPositive(int value) { expects(value > 0, "value is positive"); }
constexpr unsigned kRelyingLine = __LINE__ - 1;

TEST(ContractDeathTest, NamesTheCallersFileLineAndFunction) {
  const std::string place = std::string("ContractTests\\.cpp:") + std::to_string(kRelyingLine) +
                            ": .*relyOnPositive.*: programming error: value is positive";
  EXPECT_DEATH(relyOnPositive(0), place);
}

}  // namespace
}  // namespace tarvello
