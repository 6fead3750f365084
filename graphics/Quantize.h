// An adaptive palette for a picture: the few colours that represent its pixels best, for
// writing it at a small number of bits per pixel without dithering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/Gdi.h"

namespace tarvello {

// One distinct colour (0x00RRGGBB) and the number of pixels that have it.
struct ColorCount {
  Argb color = 0;
  std::uint64_t count = 0;
};

// The distinct colours of a set of pixels with their counts; the alpha byte is ignored.
// Counting first keeps the palette search proportional to the colours, not the pixels.
class ColorHistogram {
 public:
  ColorHistogram();

  // Counts one pixel of `color` and returns the colour's position in colors().
  std::size_t add(Argb color);
  // The distinct colours in the order they were first added.
  const std::vector<ColorCount>& colors() const { return colors_; }
  // The position of `color` in colors(), or -1 when it was never added.
  std::ptrdiff_t find(Argb color) const;

 private:
  std::size_t slotOf(Argb color) const;
  void grow();

  std::vector<ColorCount> colors_;
  // Open addressing over colors_: each slot holds a position plus one, 0 when free.
  std::vector<std::uint32_t> slots_;
};

// At most `maxColors` colours (0x00RRGGBB) for the histogram's pixels, every `required`
// colour among them. When the distinct colours and the required ones number `maxColors`
// or fewer, the palette is exactly those colours; otherwise a variance-splitting median
// cut refined by k-means chooses the colours that lower the squared error most.
std::vector<Argb> choosePalette(const ColorHistogram& histogram, std::size_t maxColors,
                                std::span<const Argb> required = {});

// The position of the palette colour nearest to `color` in red-green-blue distance; the
// first of equally near ones. The palette must not be empty.
std::size_t nearestIndex(std::span<const Argb> palette, Argb color);

// For each colour of the histogram, in order, the position of its nearest palette colour
// (as nearestIndex gives it). The palette holds 1 to 256 colours.
std::vector<std::uint8_t> mapToPalette(const ColorHistogram& histogram,
                                       std::span<const Argb> palette);

}  // namespace tarvello
