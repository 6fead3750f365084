// Drawing a row at a time onto storage whose rows may share patterns (Surface in Gdi.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "graphics/Gdi.h"

namespace tarvello {

// The patterns of the rows (up to three; -1 for none) that one target row is drawn from.
using SourcePatterns = std::array<int, 3>;

// How one band of rows is drawn: paint(y, line) turns `line`, row y of the target (counted
// from its top) as it stands, into the drawn row. A painter may keep working buffers, so
// each band makes its own.
using RowPainter = std::function<void(int y, std::uint8_t* line)>;

// Draws rows [first, last) of `target`. A row that shares a pattern, drawn from rows that
// share theirs (sources(y) gives their patterns, or nullopt when one of them has bytes of
// its own or the drawing reads more than its rows), is drawn once for every row alike
// into a new pattern that they then share: a drawing costs work and memory only for the
// rows that differ. The other rows are drawn in their own bytes, in storage order, a band
// on each core from kPixelsForBands on; `pixelsPerRow` is 0 when one band must draw them
// all (a drawing that reads its own target).
void drawRows(Surface& target, int first, int last, std::int64_t pixelsPerRow,
              const std::function<std::optional<SourcePatterns>(int y)>& sources,
              const std::function<RowPainter()>& makePainter);

}  // namespace tarvello
