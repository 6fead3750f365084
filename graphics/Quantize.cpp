#include "graphics/Quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarvello {

namespace {

constexpr Argb kRgbMask = 0x00FFFFFF;

// Lloyd passes after the median cut: the palette settles within a handful on icon art,
// and the cap keeps a picture of many colours within a few milliseconds.
constexpr int kMaxRefinePasses = 12;

// Above this many distinct colours (photographs, smooth shading) the search runs on the
// means of 32 x 32 x 32 cubes of the colour space instead: its cost stays bounded while
// the means keep the colours' true centres.
constexpr std::size_t kMaxDirectSamples = 4096;
constexpr int kCellBits = 5;

int channel(Argb color, int c) { return static_cast<int>((color >> (16 - 8 * c)) & 0xFF); }

Argb packRgb(const std::array<int, 3>& rgb) {
  return (static_cast<Argb>(rgb[0]) << 16) | (static_cast<Argb>(rgb[1]) << 8) |
         static_cast<Argb>(rgb[2]);
}

// A colour the palette search works on: a distinct colour of the picture, or for a
// picture of very many colours the mean of those in one small cube of the colour space.
struct Sample {
  std::array<double, 3> rgb;
  double weight;
  Argb key;
};

// Weighted sums of a run of samples, from which a box's mean and squared error follow
// without another pass over its samples.
struct Moments {
  double n = 0;
  std::array<double, 3> sum{};
  std::array<double, 3> squares{};

  void add(const Sample& s) {
    n += s.weight;
    for (int c = 0; c < 3; ++c) {
      sum[c] += s.weight * s.rgb[c];
      squares[c] += s.weight * s.rgb[c] * s.rgb[c];
    }
  }
  Moments minus(const Moments& other) const {
    Moments m;
    m.n = n - other.n;
    for (int c = 0; c < 3; ++c) {
      m.sum[c] = sum[c] - other.sum[c];
      m.squares[c] = squares[c] - other.squares[c];
    }
    return m;
  }
  double variance(int c) const { return n > 0 ? squares[c] - sum[c] * sum[c] / n : 0.0; }
  double error() const { return variance(0) + variance(1) + variance(2); }
};

struct Box {
  std::size_t begin;
  std::size_t end;
  Moments moments;
};

Moments momentsOf(const std::vector<Sample>& samples, std::size_t begin, std::size_t end) {
  Moments m;
  for (std::size_t i = begin; i < end; ++i) m.add(samples[i]);
  return m;
}

// Splits a box where the two halves' summed squared error is least, along the channel
// that varies most. Returns false when the box holds one colour only.
bool splitBox(std::vector<Sample>& samples, const Box& box, Box& low, Box& high) {
  if (box.end - box.begin < 2) return false;
  int axis = 0;
  for (int c = 1; c < 3; ++c) {
    if (box.moments.variance(c) > box.moments.variance(axis)) axis = c;
  }
  auto first = samples.begin() + static_cast<std::ptrdiff_t>(box.begin);
  auto last = samples.begin() + static_cast<std::ptrdiff_t>(box.end);
  std::sort(first, last, [axis](const Sample& a, const Sample& b) {
    if (a.rgb[axis] != b.rgb[axis]) return a.rgb[axis] < b.rgb[axis];
    return a.key < b.key;
  });

  Moments prefix;
  double bestCost = std::numeric_limits<double>::infinity();
  std::size_t bestSplit = 0;
  Moments bestLow;
  for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
    prefix.add(samples[i]);
    if (samples[i].rgb[axis] == samples[i + 1].rgb[axis]) continue;
    double cost = prefix.error() + box.moments.minus(prefix).error();
    if (cost < bestCost) {
      bestCost = cost;
      bestSplit = i + 1;
      bestLow = prefix;
    }
  }
  if (bestSplit == 0) return false;
  low = Box{box.begin, bestSplit, bestLow};
  high = Box{bestSplit, box.end, box.moments.minus(bestLow)};
  return true;
}

std::vector<Box> medianCut(std::vector<Sample>& samples, std::size_t boxCount) {
  std::vector<Box> boxes{Box{0, samples.size(), momentsOf(samples, 0, samples.size())}};
  while (boxes.size() < boxCount) {
    std::size_t worst = boxes.size();
    double worstError = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      double e = boxes[b].moments.error();
      if (boxes[b].end - boxes[b].begin > 1 && e > worstError) {
        worstError = e;
        worst = b;
      }
    }
    if (worst == boxes.size()) break;
    Box low{};
    Box high{};
    if (!splitBox(samples, boxes[worst], low, high)) break;
    boxes[worst] = low;
    boxes.push_back(high);
  }
  return boxes;
}

double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double d = 0;
  for (int c = 0; c < 3; ++c) d += (a[c] - b[c]) * (a[c] - b[c]);
  return d;
}

// Lloyd's k-means over the distinct colours, weighted by their counts. The first
// `fixedCount` centres are colours the palette must hold and never move. A sample stays
// with its centre without a full search when it lies within half the distance from
// that centre to its nearest neighbour (no other centre can be closer).
void refine(const std::vector<Sample>& samples, std::vector<std::size_t>& assignment,
            std::vector<std::array<double, 3>>& centres, std::size_t fixedCount) {
  const std::size_t k = centres.size();
  std::vector<double> halfGap(k);
  std::vector<Moments> sums(k);
  for (int pass = 0; pass < kMaxRefinePasses; ++pass) {
    for (std::size_t j = 0; j < k; ++j) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t o = 0; o < k; ++o) {
        if (o != j) nearest = std::min(nearest, distance2(centres[j], centres[o]));
      }
      halfGap[j] = std::sqrt(nearest) / 2;
    }
    std::fill(sums.begin(), sums.end(), Moments{});
    std::size_t changed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::size_t a = assignment[i];
      double d = distance2(centres[a], samples[i].rgb);
      if (d > halfGap[a] * halfGap[a]) {
        for (std::size_t j = 0; j < k; ++j) {
          double dj = distance2(centres[j], samples[i].rgb);
          if (dj < d) {
            d = dj;
            a = j;
          }
        }
      }
      if (a != assignment[i]) {
        assignment[i] = a;
        ++changed;
      }
      sums[a].add(samples[i]);
    }

    bool reseeded = false;
    for (std::size_t j = fixedCount; j < k; ++j) {
      if (sums[j].n > 0) {
        for (int c = 0; c < 3; ++c) centres[j][c] = sums[j].sum[c] / sums[j].n;
        continue;
      }
      // A centre nobody chose is wasted; move it onto the colour that costs most now.
      double worst = -1;
      std::size_t worstSample = 0;
      for (std::size_t i = 0; i < samples.size(); ++i) {
        double e = samples[i].weight * distance2(centres[assignment[i]], samples[i].rgb);
        if (e > worst) {
          worst = e;
          worstSample = i;
        }
      }
      if (worst <= 0) continue;
      for (int c = 0; c < 3; ++c) centres[j][c] = samples[worstSample].rgb[c];
      assignment[worstSample] = j;
      reseeded = true;
    }
    if (changed == 0 && !reseeded && pass > 0) break;
  }
}

std::vector<Sample> samplesOf(const ColorHistogram& histogram) {
  std::vector<Sample> samples;
  if (histogram.colors().size() <= kMaxDirectSamples) {
    samples.reserve(histogram.colors().size());
    for (const ColorCount& cc : histogram.colors()) {
      samples.push_back(Sample{
          {static_cast<double>(channel(cc.color, 0)), static_cast<double>(channel(cc.color, 1)),
           static_cast<double>(channel(cc.color, 2))},
          static_cast<double>(cc.count),
          cc.color});
    }
    return samples;
  }
  constexpr int kShift = 8 - kCellBits;
  std::vector<std::int32_t> cellSample(std::size_t{1} << (3 * kCellBits), -1);
  for (const ColorCount& cc : histogram.colors()) {
    std::size_t cell = 0;
    for (int c = 0; c < 3; ++c)
      cell = (cell << kCellBits) | static_cast<std::size_t>(channel(cc.color, c) >> kShift);
    if (cellSample[cell] < 0) {
      cellSample[cell] = static_cast<std::int32_t>(samples.size());
      samples.push_back(Sample{{0, 0, 0}, 0, static_cast<Argb>(cell)});
    }
    Sample& s = samples[static_cast<std::size_t>(cellSample[cell])];
    const auto weight = static_cast<double>(cc.count);
    for (int c = 0; c < 3; ++c) s.rgb[c] += weight * channel(cc.color, c);
    s.weight += weight;
  }
  for (Sample& s : samples) {
    for (double& v : s.rgb) v /= s.weight;
  }
  return samples;
}

}  // namespace

ColorHistogram::ColorHistogram() : slots_(1024, 0) {}

std::size_t ColorHistogram::slotOf(Argb color) const {
  // Fibonacci hashing spreads neighbouring colours, which pictures are full of.
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = (static_cast<std::size_t>(color) * 0x9E3779B97F4A7C15ull >> 20) & mask;
  while (slots_[slot] != 0 && colors_[slots_[slot] - 1].color != color) slot = (slot + 1) & mask;
  return slot;
}

void ColorHistogram::grow() {
  slots_.assign(slots_.size() * 2, 0);
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    slots_[slotOf(colors_[i].color)] = static_cast<std::uint32_t>(i + 1);
  }
}

std::size_t ColorHistogram::add(Argb color) {
  color &= kRgbMask;
  std::size_t slot = slotOf(color);
  if (slots_[slot] != 0) {
    ++colors_[slots_[slot] - 1].count;
    return slots_[slot] - 1;
  }
  colors_.push_back(ColorCount{color, 1});
  slots_[slot] = static_cast<std::uint32_t>(colors_.size());
  if (colors_.size() * 2 > slots_.size()) grow();
  return colors_.size() - 1;
}

std::ptrdiff_t ColorHistogram::find(Argb color) const {
  std::size_t slot = slotOf(color & kRgbMask);
  return slots_[slot] == 0 ? -1 : static_cast<std::ptrdiff_t>(slots_[slot]) - 1;
}

std::vector<Argb> choosePalette(const ColorHistogram& histogram, std::size_t maxColors,
                                std::span<const Argb> required) {
  std::vector<Argb> palette;
  for (Argb r : required) {
    r &= kRgbMask;
    if (palette.size() < maxColors &&
        std::find(palette.begin(), palette.end(), r) == palette.end()) {
      palette.push_back(r);
    }
  }
  const std::size_t fixedCount = palette.size();

  std::size_t missing = 0;
  for (const ColorCount& cc : histogram.colors()) {
    if (std::find(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(fixedCount),
                  cc.color) == palette.begin() + static_cast<std::ptrdiff_t>(fixedCount)) {
      ++missing;
    }
  }
  if (fixedCount + missing <= maxColors) {
    for (const ColorCount& cc : histogram.colors()) {
      if (std::find(palette.begin(), palette.end(), cc.color) == palette.end()) {
        palette.push_back(cc.color);
      }
    }
    return palette;
  }

  std::vector<Sample> samples = samplesOf(histogram);

  std::vector<Box> boxes = medianCut(samples, maxColors - fixedCount);
  std::vector<std::array<double, 3>> centres;
  for (Argb f : palette) {
    centres.push_back({static_cast<double>(channel(f, 0)), static_cast<double>(channel(f, 1)),
                       static_cast<double>(channel(f, 2))});
  }
  std::vector<std::size_t> assignment(samples.size());
  for (const Box& box : boxes) {
    std::size_t index = centres.size();
    centres.push_back({box.moments.sum[0] / box.moments.n, box.moments.sum[1] / box.moments.n,
                       box.moments.sum[2] / box.moments.n});
    for (std::size_t i = box.begin; i < box.end; ++i) assignment[i] = index;
  }
  refine(samples, assignment, centres, fixedCount);

  for (std::size_t j = fixedCount; j < centres.size(); ++j) {
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
      rgb[c] = std::clamp(static_cast<int>(std::lround(centres[j][c])), 0, 255);
    }
    palette.push_back(packRgb(rgb));
  }
  return palette;
}

std::size_t nearestIndex(std::span<const Argb> palette, Argb color) {
  std::size_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
      int delta = channel(palette[i], c) - channel(color, c);
      d += delta * delta;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

std::vector<std::uint8_t> mapToPalette(const ColorHistogram& histogram,
                                       std::span<const Argb> palette) {
  // The palette's channels unpacked once: a picture may have tens of thousands of
  // colours to place.
  std::vector<int> red, green, blue;
  for (Argb p : palette) {
    red.push_back(channel(p, 0));
    green.push_back(channel(p, 1));
    blue.push_back(channel(p, 2));
  }
  std::vector<std::uint8_t> indexes;
  indexes.reserve(histogram.colors().size());
  for (const ColorCount& cc : histogram.colors()) {
    const int r = channel(cc.color, 0), g = channel(cc.color, 1), b = channel(cc.color, 2);
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < red.size(); ++i) {
      const int d = (red[i] - r) * (red[i] - r) + (green[i] - g) * (green[i] - g) +
                    (blue[i] - b) * (blue[i] - b);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    indexes.push_back(static_cast<std::uint8_t>(best));
  }
  return indexes;
}

}  // namespace tarvello
