// The nearest-pixel pick that every stretch of the program makes, spelled once so that a
// picture brought to a size shows the same pixels whichever path brings it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvello {

// Which of a picture's `own` lines (rows or columns) line i of a stretch to `size` lines
// shows: own line i * own / size, counted from the same edge. `size` is not 0; the product
// is taken in 64 bits, so sides up to 2^31 never wrap.
inline constexpr std::int64_t nearestSource(std::int64_t i, std::int64_t own, std::int64_t size) {
  return i * own / size;
}

// The pick of nearestSource for each of the `size` lines, in order.
inline std::vector<std::int64_t> sampledLines(std::int64_t own, int size) {
  std::vector<std::int64_t> lines(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) lines[static_cast<std::size_t>(i)] = nearestSource(i, own, size);
  return lines;
}

// A plane of one byte a pixel (opacity), `ownWidth` x `ownHeight` with the top row first,
// brought to width x height by the same pick; returned as it is when the size is its own.
inline std::vector<std::uint8_t> sampledPlane(const std::vector<std::uint8_t>& plane, int ownWidth,
                                              int ownHeight, int width, int height) {
  if (ownWidth == width && ownHeight == height) return plane;
  const std::vector<std::int64_t> columns = sampledLines(ownWidth, width);
  std::vector<std::uint8_t> sampled(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in =
        plane.data() + static_cast<std::size_t>(nearestSource(y, ownHeight, height)) *
                           static_cast<std::size_t>(ownWidth);
    std::uint8_t* out =
        sampled.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) out[x] = in[columns[static_cast<std::size_t>(x)]];
  }
  return sampled;
}

}  // namespace tarvello
