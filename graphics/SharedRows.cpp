#include "graphics/SharedRows.h"

#include <algorithm>
#include <map>
#include <vector>

#include "graphics/Bands.h"

namespace tarvello {

void drawRows(Surface& target, int first, int last, std::int64_t pixelsPerRow,
              const std::function<std::optional<SourcePatterns>(int y)>& sources,
              const std::function<RowPainter()>& makePainter) {
  if (first >= last) return;
  // Nothing holds an index of the target's patterns yet.
  target.dropUnusedPatterns();
  // Each set of patterns met is drawn once; the rows that meet it again share the result.
  std::map<std::array<int, 4>, int> drawn;
  RowPainter painter;
  std::vector<int> own;
  for (int y = first; y < last; ++y) {
    const int mine = target.sharedRow(y);
    const std::optional<SourcePatterns> from =
        mine >= 0 ? sources(y) : std::optional<SourcePatterns>();
    if (!from) {
      own.push_back(y);
      continue;
    }
    const std::array<int, 4> key{mine, (*from)[0], (*from)[1], (*from)[2]};
    auto it = drawn.find(key);
    if (it == drawn.end()) {
      if (!painter) painter = makePainter();
      const std::uint8_t* current = target.pattern(mine);
      std::vector<std::uint8_t> line(current, current + target.stride());
      painter(y, line.data());
      it = drawn.emplace(key, target.addPattern(std::move(line))).first;
    }
    target.shareRow(y, it->second);
  }
  if (own.empty()) return;
  // Storage order keeps large drawings streaming forwards through memory.
  if (!target.topDown()) std::reverse(own.begin(), own.end());
  const auto count = static_cast<int>(own.size());
  // The bands write rows of their own at once; bytes shared with a copy are made the
  // target's alone here, before them.
  target.ownPixels();
  forEachBand(count, pixelsPerRow * count, [&](int from, int to) {
    const RowPainter paint = makePainter();
    for (int k = from; k < to; ++k) {
      const int y = own[static_cast<std::size_t>(k)];
      paint(y, target.scanLine(y));
    }
  });
}

}  // namespace tarvello
