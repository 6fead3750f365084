// The batch runner: jobs on several threads, reported as one after the other would be.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/Batch.h"

namespace tarvello {
namespace {

// A stream other threads can wait on: each write wakes whoever waits for a text to show.
class WatchedStream : public std::ostream {
 public:
  WatchedStream() : std::ostream(&buffer_) {}

  // Whether `text` has been written. Returns as soon as it is; the bound only keeps a
  // broken runner from hanging the suite, a working one never comes near it.
  bool waitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(buffer_.mutex);
    return buffer_.changed.wait_for(lock, std::chrono::minutes(1),
                                    [&] { return buffer_.text.find(text) != std::string::npos; });
  }

  std::string text() {
    std::lock_guard<std::mutex> lock(buffer_.mutex);
    return buffer_.text;
  }

 private:
  struct Buffer : std::streambuf {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;

    std::streamsize xsputn(const char* s, std::streamsize n) override {
      {
        std::lock_guard<std::mutex> lock(mutex);
        text.append(s, static_cast<std::size_t>(n));
      }
      changed.notify_all();
      return n;
    }
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) {
        char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
      }
      return traits_type::not_eof(c);
    }
  };
  Buffer buffer_;
};

// A flag one job raises and others wait for.
class Signal {
 public:
  void raise() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  // As WatchedStream::waitFor: the bound only stops a hang.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// A job that reports its number on both streams and returns `status`.
batch::Job numbered(int number, int status) {
  return [=](std::ostream& out, std::ostream& err) {
    out << "out " << number << '\n';
    err << "err " << number << '\n';
    return status;
  };
}

TEST(BatchTest, ReportsInJobOrderWhenLaterJobsFinishFirst) {
  // On two workers the first job holds its worker until the third job starts. The other
  // worker only takes the third job once it is done with the second, so the second job
  // has wholly finished before the first may.
  Signal thirdStarted;
  bool firstWaited = false;
  std::vector<batch::Job> jobs{[&](std::ostream& out, std::ostream& err) {
                                 firstWaited = thirdStarted.wait();
                                 return numbered(0, 0)(out, err);
                               },
                               numbered(1, 1),
                               [&](std::ostream& out, std::ostream& err) {
                                 thirdStarted.raise();
                                 return numbered(2, 0)(out, err);
                               },
                               numbered(3, 0)};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(batch::run(jobs, 2, out, err), 1);
  EXPECT_TRUE(firstWaited) << "the jobs did not run on two workers";
  EXPECT_EQ(out.str(), "out 0\nout 1\nout 2\nout 3\n");
  EXPECT_EQ(err.str(), "err 0\nerr 1\nerr 2\nerr 3\n");
}

TEST(BatchTest, ReportsEachJobOnceEveryJobBeforeItHasFinished) {
  // The second job only finishes once the first one's report is out, so a runner that
  // held every report back until the end would never see it.
  WatchedStream out;
  std::ostringstream err;
  bool seen = false;
  std::vector<batch::Job> jobs{numbered(0, 0), [&](std::ostream& jobOut, std::ostream&) {
                                 seen = out.waitFor("out 0\n");
                                 jobOut << "out 1\n";
                                 return 0;
                               }};
  EXPECT_EQ(batch::run(jobs, 2, out, err), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(out.text(), "out 0\nout 1\n");
}

struct StatusCase {
  const char* name;
  std::vector<int> statuses;
  unsigned workers;
  int expected;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class BatchStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(BatchStatusTest, CombinesStatusesAndKeepsEveryReportInOrder) {
  const StatusCase& c = GetParam();
  std::vector<batch::Job> jobs;
  std::string expectedOut;
  for (std::size_t i = 0; i < c.statuses.size(); ++i) {
    jobs.push_back(numbered(static_cast<int>(i), c.statuses[i]));
    expectedOut += "out " + std::to_string(i) + '\n';
  }
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(batch::run(jobs, c.workers, out, err), c.expected);
  EXPECT_EQ(out.str(), expectedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, BatchStatusTest,
    ::testing::Values(StatusCase{"NoJobs", {}, 4, 0},
                      StatusCase{"AllSucceedOnOneWorker", {0, 0, 0}, 1, 0},
                      StatusCase{"FailureInTheMiddle", {0, 0, 1, 0, 0, 0, 0, 0}, 3, 1},
                      StatusCase{"FailureFirst", {1, 0, 0, 0}, 2, 1},
                      StatusCase{"HighestStatusWins", {1, 2, 1, 0}, 4, 2},
                      StatusCase{"MoreWorkersThanJobs", {0, 1}, 64, 1},
                      StatusCase{"ManyJobsFewWorkers", std::vector<int>(200, 0), 2, 0}),
    [](const ::testing::TestParamInfo<StatusCase>& param) {
      return std::string(param.param.name);
    });

class BatchThrowTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(BatchThrowTest, JobThatThrowsEndsTheBatchAfterTheJobsBeforeIt) {
  std::vector<batch::Job> jobs{numbered(0, 1),
                               [](std::ostream& out, std::ostream&) -> int {
                                 out << "partial\n";
                                 throw std::runtime_error("job broke");
                               },
                               numbered(2, 0), numbered(3, 0)};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_THROW(
      {
        try {
          batch::run(jobs, GetParam(), out, err);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "job broke");
          throw;
        }
      },
      std::runtime_error);
  // What the throwing job wrote before it threw is reported, as a serial run shows it.
  EXPECT_EQ(out.str(), "out 0\npartial\n");
  EXPECT_EQ(err.str(), "err 0\n");
}

INSTANTIATE_TEST_SUITE_P(Workers, BatchThrowTest, ::testing::Values(1u, 2u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                           return "Workers" + std::to_string(param.param);
                         });

TEST(BatchTest, AvailableProcessorsFollowsTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(batch::availableProcessors(), static_cast<unsigned>(CPU_COUNT(&original)));
  int first = 0;
  while (!CPU_ISSET(first, &original)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  unsigned restricted = batch::availableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(restricted, 1u);
}

}  // namespace
}  // namespace tarvello
