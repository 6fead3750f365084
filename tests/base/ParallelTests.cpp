// Work shared out between the cores: every task once, and failures reported as a serial
// run would meet them.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Parallel.h"

namespace tarvello {
namespace {

TEST(ForEachOnCores, RunsEveryTaskOnce) {
  for (std::size_t count : {0u, 1u, 2u, 97u}) {
    std::vector<std::atomic<int>> runs(count);
    forEachOnCores(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << ": " << i;
  }
}

TEST(ForEachOnCores, LowestFailingTaskIsReportedAfterEveryTaskRan) {
  // Tasks 5 and 40 fail; whichever thread meets its failure first, task 5's is the one
  // reported, and the tasks after a failure still run.
  std::atomic<int> ran{0};
  try {
    forEachOnCores(64, [&](std::size_t i) {
      ++ran;
      if (i == 5 || i == 40) throw std::runtime_error("task " + std::to_string(i));
    });
    FAIL() << "no failure reported";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task 5");
  }
  EXPECT_EQ(ran.load(), 64);
}

}  // namespace
}  // namespace tarvello
