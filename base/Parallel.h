// Work shared out between the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace tarvello {

// Runs task(i) for every i in [0, count), each once, on as many threads as the machine
// has cores (never more than there are tasks; the calling thread is one of them), and
// returns when all have ended. Tasks are taken in turn, so a long one does not hold up
// the rest. If tasks fail, the failure of the lowest i is rethrown, so what a caller
// reports never depends on which thread ended first.
void forEachOnCores(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace tarvello
