/*
 * Splits a drawing's rows into side-by-side bands, one per core but never more bands than rows,
 * and runs the task on each through forEachOnCores. A drawing under kPixelsForBands, or a machine
 * reporting one core, runs as a single band on the calling thread.
 */
#include "graphics/Bands.h"

#include <algorithm>
#include <thread>

#include "base/Parallel.h"

namespace tarvello {

void forEachBand(int rows, std::int64_t pixels, const std::function<void(int, int)>& task) {
  if (rows <= 0) return;
  const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::int64_t bands = pixels < kPixelsForBands ? 1 : std::min<std::int64_t>(cores, rows);
  if (bands == 1) {
    task(0, rows);
    return;
  }
  forEachOnCores(static_cast<std::size_t>(bands), [&](std::size_t band) {
    const auto b = static_cast<std::int64_t>(band);
    // Band b covers [rows*b/bands, rows*(b+1)/bands), computed in 64 bits; 10 rows in 4 bands give
    // 0-2, 2-5, 5-7 and 7-10, so neighbouring bands meet exactly.
    task(static_cast<int>(rows * b / bands), static_cast<int>(rows * (b + 1) / bands));
  });
}

}  // namespace tarvello
