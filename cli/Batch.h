// Runs the independent jobs of one command line (one per file) on several threads, while
// the person or script reading the output sees exactly what a run one after the other gives.
#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

namespace tarvello::batch {

// One job: writes what it has to say to `out` and `err` (buffers of its own, never the
// program's streams) and returns its exit status. Jobs share no mutable state.
using Job = std::function<int(std::ostream& out, std::ostream& err)>;

// The number of processors this process may run on (its affinity mask), at least 1.
unsigned availableProcessors();

// Runs the jobs on up to `workers` threads (1 runs them on the calling thread). Each
// job's output and errors go to `out` and `err` in job order, each as soon as every job
// before it has finished. Returns the highest status of any job, 0 for no jobs, as a run
// of one job after the other reports it. A job that throws stops the batch there: the
// jobs before it are reported, none after it, and the exception leaves this function.
int run(const std::vector<Job>& jobs, unsigned workers, std::ostream& out, std::ostream& err);

}  // namespace tarvello::batch
