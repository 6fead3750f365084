#include "image/Quantize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvello {

namespace {

constexpr Argb kRgbMask = 0x00FFFFFF;

// Lloyd passes after the median cut: the palette settles within a handful on icon art,
// and the cap keeps a picture of many colours within a few milliseconds.
constexpr int kMaxRefinePasses = 12;

// Past the few thousand colours the histogram counts one by one (photographs, smooth
// shading), the search runs on the means of the 32 x 32 x 32 cubes of the colour space it
// counts by instead: its cost stays bounded while the means keep the colours' true centres.
constexpr int kCellBits = 5;
constexpr std::size_t kCubeCount = std::size_t{1} << (3 * kCellBits);
constexpr std::size_t kCellMask = (std::size_t{1} << kCellBits) - 1;
constexpr int kInCube = 8 - kCellBits;
constexpr std::uint32_t kOccupied = 0x80000000u;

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
  // The centres a channel at a time, and each one's distance to the sample in hand.
  std::array<std::vector<double>, 3> channels{std::vector<double>(k), std::vector<double>(k),
                                              std::vector<double>(k)};
  std::vector<double> distances(k);
  for (int pass = 0; pass < kMaxRefinePasses; ++pass) {
    for (std::size_t j = 0; j < k; ++j) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t o = 0; o < k; ++o) {
        if (o != j) nearest = std::min(nearest, distance2(centres[j], centres[o]));
      }
      halfGap[j] = std::sqrt(nearest) / 2;
    }
    for (std::size_t j = 0; j < k; ++j) {
      for (int c = 0; c < 3; ++c) channels[c][j] = centres[j][c];
    }
    std::fill(sums.begin(), sums.end(), Moments{});
    std::size_t changed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::size_t a = assignment[i];
      double d = distance2(centres[a], samples[i].rgb);
      if (d > halfGap[a] * halfGap[a]) {
        // All distances first, in a loop with no branch that runs several centres at a
        // time; summed in the order distance2 sums them, so they are the same numbers.
        const std::array<double, 3>& rgb = samples[i].rgb;
        for (std::size_t j = 0; j < k; ++j) {
          const double dr = channels[0][j] - rgb[0];
          const double dg = channels[1][j] - rgb[1];
          const double db = channels[2][j] - rgb[2];
          distances[j] = dr * dr + dg * dg + db * db;
        }
        for (std::size_t j = 0; j < k; ++j) {
          if (distances[j] < d) {
            d = distances[j];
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

// The entries of `from` that can be nearest to some colour of the box of `side` levels a
// channel from `low`, in palette order, into `out`; returns how many. An entry whose
// nearest point of the box is farther than another entry's farthest corner never wins
// there, so comparing a colour with these alone still finds the first of equally near
// entries.
int candidatesIn(const UnpackedPalette& palette, std::span<const std::uint8_t> from,
                 const std::array<int, 3>& low, int side, std::uint8_t* out) {
  std::array<int, 256> nearPoint;  // only the first from.size() are used
  int bound = std::numeric_limits<int>::max();
  for (std::size_t k = 0; k < from.size(); ++k) {
    const std::size_t i = from[k];
    const std::array<int, 3> p{palette.red[i], palette.green[i], palette.blue[i]};
    int near = 0;
    int far = 0;
    for (int c = 0; c < 3; ++c) {
      // Past the box's low side, past its high side; at most one is positive.
      const int below = low[c] - p[c];
      const int above = p[c] - (low[c] + side - 1);
      const int outside = std::max(std::max(below, above), 0);
      const int reach = std::max(-below, -above);
      near += outside * outside;
      far += reach * reach;
    }
    nearPoint[k] = near;
    bound = std::min(bound, far);
  }
  int count = 0;
  for (std::size_t k = 0; k < from.size(); ++k) {
    if (nearPoint[k] <= bound) out[count++] = from[k];
  }
  return count;
}

// A box of the colour space where the map is written: its colours of one red and one
// green level lie side by side in the cube's block; the next green level starts a cube
// side further on, the next red level a cube face.
struct BoxInBlock {
  std::array<int, 3> low;
  int side;
  std::uint8_t* first;  // the map's byte for `low`

  static constexpr std::size_t kGreenStep = std::size_t{1} << kInCube;
  static constexpr std::size_t kRedStep = std::size_t{1} << (2 * kInCube);

  BoxInBlock(const std::array<int, 3>& boxLow, int boxSide, const std::array<int, 3>& cubeLow,
             std::uint8_t* block)
      : low(boxLow),
        side(boxSide),
        first(block + static_cast<std::size_t>(low[0] - cubeLow[0]) * kRedStep +
              static_cast<std::size_t>(low[1] - cubeLow[1]) * kGreenStep +
              static_cast<std::size_t>(low[2] - cubeLow[2])) {}
  // The bytes of the box's colours at red low[0] + r and green low[1] + g.
  std::uint8_t* run(int r, int g) const {
    return first + static_cast<std::size_t>(r) * kRedStep +
           static_cast<std::size_t>(g) * kGreenStep;
  }
};

// The three ways to fill a box are kept inside placeBox, so that where mapToPalette
// calls it for boxes of side 4 they are compiled for that side: out of line they cost
// some six million more instructions on a megapixel photograph.
[[gnu::always_inline]] inline void fillBox(const BoxInBlock& box, std::uint8_t entry) {
  // Most boxes end here: a box of side 4 is 16 runs of four bytes.
  const std::uint32_t four = entry * 0x01010101u;
  for (int r = 0; r < box.side; ++r) {
    for (int g = 0; g < box.side; ++g) {
      if (box.side == 4) {
        std::memcpy(box.run(r, g), &four, 4);
      } else {
        std::fill_n(box.run(r, g), box.side, entry);
      }
    }
  }
}

// Each colour of the box gets the nearer of two entries, `second` only when strictly
// nearer. The difference of the two distances is linear in the colour: along blue it
// changes by the same step each level, so a colour costs one comparison.
[[gnu::always_inline]] inline void splitBoxBetween(const UnpackedPalette& palette,
                                                   const BoxInBlock& box, std::uint8_t first,
                                                   std::uint8_t second) {
  const int step = 2 * (palette.blue[first] - palette.blue[second]);
  for (int r = 0; r < box.side; ++r) {
    for (int g = 0; g < box.side; ++g) {
      const int red = box.low[0] + r;
      const int green = box.low[1] + g;
      int lead = palette.distance2(second, red, green, box.low[2]) -
                 palette.distance2(first, red, green, box.low[2]);
      std::uint8_t* out = box.run(r, g);
      for (int b = 0; b < box.side; ++b, lead += step) out[b] = lead < 0 ? second : first;
    }
  }
}

// Each colour of the box gets the nearest of the candidates, the first of equally near ones.
[[gnu::always_inline]] inline void searchBox(const UnpackedPalette& palette, const BoxInBlock& box,
                                             std::span<const std::uint8_t> candidates) {
  for (int r = 0; r < box.side; ++r) {
    for (int g = 0; g < box.side; ++g) {
      std::uint8_t* out = box.run(r, g);
      for (int b = 0; b < box.side; ++b) {
        const int red = box.low[0] + r;
        const int green = box.low[1] + g;
        const int blue = box.low[2] + b;
        std::uint8_t best = candidates[0];
        int bestDistance = palette.distance2(best, red, green, blue);
        for (std::size_t k = 1; k < candidates.size(); ++k) {
          const int d = palette.distance2(candidates[k], red, green, blue);
          if (d < bestDistance) {
            bestDistance = d;
            best = candidates[k];
          }
        }
        out[b] = best;
      }
    }
  }
}

// Writes the palette position of every colour of a box inside the cube at `cubeLow` into
// the cube's block of the map. A box where three or more entries can win is split in
// eight first, whose parts mostly have one candidate left and need no comparing at all;
// with two, comparing each colour with both costs less than working out the parts.
void placeBox(const UnpackedPalette& palette, std::span<const std::uint8_t> from,
              const std::array<int, 3>& low, int side, const std::array<int, 3>& cubeLow,
              std::uint8_t* block) {
  std::array<std::uint8_t, 256> own;  // only the first `count` are used
  const int count = candidatesIn(palette, from, low, side, own.data());
  const std::span<const std::uint8_t> candidates(own.data(), static_cast<std::size_t>(count));
  if (count > 2 && side > 2) {
    const int half = side / 2;
    for (int part = 0; part < 8; ++part) {
      placeBox(palette, candidates,
               {low[0] + ((part >> 2) & 1) * half, low[1] + ((part >> 1) & 1) * half,
                low[2] + (part & 1) * half},
               half, cubeLow, block);
    }
    return;
  }
  const BoxInBlock box(low, side, cubeLow, block);
  if (count == 1) {
    fillBox(box, own[0]);
  } else if (count == 2) {
    splitBoxBetween(palette, box, own[0], own[1]);
  } else {
    searchBox(palette, box, candidates);
  }
}

constexpr std::array<std::array<std::uint32_t, 256>, 3> makePlaces() {
  constexpr int kCubeShift = 3 * kInCube;
  constexpr int kPartShift = kCubeShift + 3 * kCellBits;
  std::array<std::array<std::uint32_t, 256>, 3> places{};
  for (int c = 0; c < 3; ++c) {
    const int weight = 2 - c;
    for (std::uint32_t v = 0; v < 256; ++v) {
      places[c][v] = ((v & ((1u << kInCube) - 1)) << (kInCube * weight)) |
                     ((v >> kInCube) << (kCubeShift + kCellBits * weight)) |
                     (((v >> (kInCube - 1)) & 1) << (kPartShift + weight));
    }
  }
  return places;
}

}  // namespace

const std::array<std::array<std::uint32_t, 256>, 3> ColorHistogram::kPlace = makePlaces();

ColorHistogram::ColorHistogram() : slots_(1024) {}

std::size_t ColorHistogram::slotOf(Argb color) const {
  // Fibonacci hashing spreads neighbouring colours, which pictures are full of.
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t key = color | kOccupied;
  std::size_t slot = (static_cast<std::size_t>(color) * 0x9E3779B97F4A7C15ull >> 20) & mask;
  while (slots_[slot].key != 0 && slots_[slot].key != key) slot = (slot + 1) & mask;
  return slot;
}

void ColorHistogram::grow() {
  slots_.assign(slots_.size() * 2, Slot{});
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    slots_[slotOf(colors_[i].color)] =
        Slot{colors_[i].color | kOccupied, static_cast<std::uint32_t>(i)};
  }
}

void ColorHistogram::openCube(CubeSum& cube, std::size_t index) {
  cube.firstKey = static_cast<std::uint32_t>(kMaxExactColors + (cubeOrder_.size() << kCubeShift));
  cubeOrder_.push_back(static_cast<std::uint16_t>(index));
}

void ColorHistogram::switchToCubes() {
  byCube_ = true;
  cubes_.assign(kCubeCount, CubeSum{});
  cubeOrder_.reserve(kCubeCount);
  for (const ColorCount& cc : colors_) {
    const std::uint32_t place = placeOf(cc.color);
    const std::size_t index = (place >> kCubeShift) & kCubeMask;
    CubeSum& cube = cubes_[index];
    if (cube.count == 0) openCube(cube, index);
    cube.count += cc.count;
    // Marked as seen, so these colours find their palette position in the cube's block too.
    cube.parts |= static_cast<std::uint8_t>(1u << (place >> kPartShift));
    for (int c = 0; c < 3; ++c) {
      cube.sum[c] += cc.count * static_cast<std::uint64_t>(channel(cc.color, c));
    }
  }
  // The colours counted so far keep their keys, and so their place in colors_; only
  // their index is done with.
  slots_ = {};
}

void ColorHistogram::addRow(const Argb* colors, std::size_t count, std::uint32_t* keys,
                            std::uint64_t weight) {
  std::size_t i = 0;
  // Counting may drop to cubes anywhere in the row; from there on every pixel goes to a cube.
  // Rows of weight 1 have loops of their own, so the usual case multiplies by nothing.
  CubeSum* cubes = nullptr;
  if (weight == 1) {
    for (; i < count && !byCube_; ++i) keys[i] = add(colors[i]);
    cubes = cubes_.data();
    for (; i < count; ++i) keys[i] = addToCube(colors[i], cubes);
    return;
  }
  for (; i < count && !byCube_; ++i) keys[i] = add(colors[i], weight);
  cubes = cubes_.data();
  for (; i < count; ++i) keys[i] = addToCube(colors[i], cubes, weight);
}

std::uint32_t ColorHistogram::addColor(Argb color, std::uint64_t weight) {
  const std::size_t slot = slotOf(color);
  std::uint32_t position = slots_[slot].position;
  if (slots_[slot].key != 0) {
    colors_[position].count += weight;
  } else if (colors_.size() < kMaxExactColors) {
    position = static_cast<std::uint32_t>(colors_.size());
    slots_[slot] = Slot{color | kOccupied, position};
    colors_.push_back(ColorCount{color, weight});
    if (colors_.size() * 2 > slots_.size()) grow();
  } else {
    switchToCubes();
    return add(color, weight);
  }
  hasLast_ = true;
  lastColor_ = color;
  lastKey_ = position;
  return position;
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

  // Counting by cube starts well above 256 colours, so only a histogram that still counts
  // colours one by one can fit the palette exactly.
  const auto fixedEnd = palette.begin() + static_cast<std::ptrdiff_t>(fixedCount);
  if (!histogram.byCube_) {
    std::size_t missing = 0;
    for (const auto& cc : histogram.colors_) {
      if (std::find(palette.begin(), fixedEnd, cc.color) == fixedEnd) ++missing;
    }
    if (fixedCount + missing <= maxColors) {
      for (const auto& cc : histogram.colors_) {
        if (std::find(palette.begin(), palette.end(), cc.color) == palette.end()) {
          palette.push_back(cc.color);
        }
      }
      return palette;
    }
  }

  std::vector<Sample> samples;
  if (!histogram.byCube_) {
    samples.reserve(histogram.colors_.size());
    for (const auto& cc : histogram.colors_) {
      samples.push_back(Sample{
          {static_cast<double>(channel(cc.color, 0)), static_cast<double>(channel(cc.color, 1)),
           static_cast<double>(channel(cc.color, 2))},
          static_cast<double>(cc.count),
          cc.color});
    }
  } else {
    samples.reserve(histogram.cubeOrder_.size());
    for (std::uint16_t cube : histogram.cubeOrder_) {
      const auto& sum = histogram.cubes_[cube];
      const auto weight = static_cast<double>(sum.count);
      samples.push_back(Sample{
          {static_cast<double>(sum.sum[0]) / weight, static_cast<double>(sum.sum[1]) / weight,
           static_cast<double>(sum.sum[2]) / weight},
          weight,
          static_cast<Argb>(cube)});
    }
  }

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

UnpackedPalette::UnpackedPalette(std::span<const Argb> palette) {
  for (Argb p : palette) {
    red.push_back(channel(p, 0));
    green.push_back(channel(p, 1));
    blue.push_back(channel(p, 2));
  }
}

std::size_t nearestIndex(std::span<const Argb> palette, Argb color) {
  return UnpackedPalette(palette).nearest(color);
}

PaletteMap mapToPalette(const ColorHistogram& histogram, std::span<const Argb> palette) {
  static_assert(ColorHistogram::kCubeBits == kCellBits);
  const UnpackedPalette unpacked(palette);
  if (!histogram.byCube_) {
    PaletteMap indexes;
    indexes.reserve(histogram.colors_.size());
    for (const auto& cc : histogram.colors_) {
      indexes.push_back(static_cast<std::uint8_t>(
          unpacked.nearest(channel(cc.color, 0), channel(cc.color, 1), channel(cc.color, 2))));
    }
    return indexes;
  }
  PaletteMap indexes(
      ColorHistogram::kMaxExactColors + (histogram.cubeOrder_.size() << (3 * kInCube)), 0);
  // Every colour of each eighth of a cube that has a pixel is placed: cheaper than
  // remembering which colours came. An eighth (4 x 4 x 4 colours) mostly has one
  // candidate, which then needs no comparing at all.
  constexpr int kCubeSide = 1 << kInCube;
  constexpr int kPartSide = kCubeSide / 2;
  std::vector<std::uint8_t> everyEntry(palette.size());
  for (std::size_t i = 0; i < everyEntry.size(); ++i) everyEntry[i] = static_cast<std::uint8_t>(i);
  for (std::size_t rank = 0; rank < histogram.cubeOrder_.size(); ++rank) {
    const std::size_t cube = histogram.cubeOrder_[rank];
    const std::array<int, 3> cubeLow{static_cast<int>(cube >> (2 * kCellBits)) * kCubeSide,
                                     static_cast<int>((cube >> kCellBits) & kCellMask) * kCubeSide,
                                     static_cast<int>(cube & kCellMask) * kCubeSide};
    std::uint8_t* block =
        indexes.data() + ColorHistogram::kMaxExactColors + (rank << (3 * kInCube));
    // The cube's own candidates first: the parts then weigh only those.
    std::array<std::uint8_t, 256> inCube;  // only the first `count` are used
    const int count = candidatesIn(unpacked, everyEntry, cubeLow, kCubeSide, inCube.data());
    const std::span<const std::uint8_t> cubeCandidates(inCube.data(),
                                                       static_cast<std::size_t>(count));
    const std::uint8_t parts = histogram.cubes_[cube].parts;
    for (int part = 0; part < 8; ++part) {
      if ((parts & (1u << part)) == 0) continue;
      placeBox(unpacked, cubeCandidates,
               {cubeLow[0] + ((part >> 2) & 1) * kPartSide,
                cubeLow[1] + ((part >> 1) & 1) * kPartSide, cubeLow[2] + (part & 1) * kPartSide},
               kPartSide, cubeLow, block);
    }
  }
  // The colours counted one by one before the switch lie in eighths placed above; their
  // keys take the position found there.
  for (std::size_t i = 0; i < histogram.colors_.size(); ++i) {
    const std::uint32_t place = ColorHistogram::placeOf(histogram.colors_[i].color);
    const auto& cube =
        histogram.cubes_[(place >> ColorHistogram::kCubeShift) & ColorHistogram::kCubeMask];
    indexes[i] = indexes[cube.firstKey + (place & ColorHistogram::kInCubeMask)];
  }
  return indexes;
}

}  // namespace tarvello
