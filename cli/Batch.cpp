#include "cli/Batch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace tarvello::batch {

namespace {

// What one job left behind, kept until every job before it has been reported.
struct Outcome {
  bool done = false;
  int status = 0;
  std::string out;
  std::string err;
  std::exception_ptr failure;
};

class Schedule {
 public:
  Schedule(const std::vector<Job>& jobs, std::ostream& out, std::ostream& err)
      : jobs_(jobs), outcomes_(jobs.size()), out_(out), err_(err) {}

  // Takes jobs until none is left or one has thrown.
  void work() {
    for (;;) {
      if (stopped_.load(std::memory_order_relaxed)) return;
      std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= jobs_.size()) return;
      Outcome outcome = perform(jobs_[index]);
      finish(index, std::move(outcome));
    }
  }

  int status() const { return status_; }

  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static Outcome perform(const Job& job) {
    Outcome outcome;
    std::ostringstream out;
    std::ostringstream err;
    try {
      outcome.status = job(out, err);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    outcome.out = std::move(out).str();
    outcome.err = std::move(err).str();
    outcome.done = true;
    return outcome;
  }

  // Files the outcome and reports every finished job that no unfinished one comes before.
  // The streams are written under the lock, so they only ever see one writer.
  void finish(std::size_t index, Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_[index] = std::move(outcome);
    while (!failure_ && reported_ < outcomes_.size() && outcomes_[reported_].done) {
      Outcome& ready = outcomes_[reported_];
      out_ << ready.out;
      err_ << ready.err;
      if (ready.failure) {
        failure_ = ready.failure;
        stopped_.store(true, std::memory_order_relaxed);
      } else {
        status_ = std::max(status_, ready.status);
      }
      ready = Outcome{};  // the texts are no longer needed
      ++reported_;
    }
  }

  const std::vector<Job>& jobs_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::vector<Outcome> outcomes_;
  std::size_t reported_ = 0;
  int status_ = 0;
  std::exception_ptr failure_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

int run(const std::vector<Job>& jobs, unsigned workers, std::ostream& out, std::ostream& err) {
  Schedule schedule(jobs, out, err);
  std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), jobs.size());
  if (threads <= 1) {
    schedule.work();
  } else {
    // The calling thread is one of the workers.
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t i = 1; i < threads; ++i) {
      // A thread the system refuses only means fewer workers: the jobs all still run.
      try {
        helpers.emplace_back([&schedule] { schedule.work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    schedule.work();
  }
  schedule.rethrow();
  return schedule.status();
}

}  // namespace tarvello::batch
