// Large pictures drawn a band of rows on each core.
#pragma once

#include <cstdint>
#include <functional>

namespace tarvello {

// From this many pixels on, a drawing is shared out between the cores: below it, starting
// a thread costs more than the half of the rows it takes over.
inline constexpr std::int64_t kPixelsForBands = std::int64_t{1} << 19;

// Runs task(first, last) over bands of the rows [0, rows) that together cover each row
// once: one band for a drawing of fewer than kPixelsForBands pixels, else a band for each
// core, side by side. Each band's rows are its own to write.
void forEachBand(int rows, std::int64_t pixels, const std::function<void(int, int)>& task);

}  // namespace tarvello
