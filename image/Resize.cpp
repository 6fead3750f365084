#include "image/Resize.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "base/Parallel.h"

namespace tarvello {

namespace {

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double p = std::numbers::pi * x;
  return std::sin(p) / p;
}

// The kernel's reach in source pixels when it is not stretched.
double kernelRadius(ResizeKernel kernel) { return kernel == ResizeKernel::Lanczos3 ? 3.0 : 0.5; }

double lanczos3(double x) {
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return sinc(x) * sinc(x / 3.0);
}

float encodedToLinear(double v) {
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

double linearToEncoded(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// A pixel's four weighted channels in one vector register, so one multiply and one add
// weigh all four. Each lane does the same single-precision steps the channels would take
// one by one, so the pixels made are the same.
using Channels = float __attribute__((vector_size(16)));

Channels loadChannels(const float* p) {
  Channels v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Distinct rows spread across a made width together. A made column sums its taps one
// after another, each add waiting on the one before; the same column of several rows are
// sums of their own, so side by side they keep the adders busy where one column alone,
// as a tall picture's few made columns are, would leave them waiting.
constexpr std::size_t kGroupRows = 8;

std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

}  // namespace

CanvasPlacement CanvasPlacement::centredOnSquare(int width, int height) {
  const int side = std::max(width, height);
  return {side, side, (side - width) / 2, (side - height) / 2};
}

// One made size: how its columns and rows read the canvas, and the sums of its rows.
struct RgbaResampler::Plan {
  ResizeSize size;
  Contributions across;  // made columns from canvas columns
  Contributions down;    // made rows from canvas rows
  // The made columns that read any of the picture's columns, and for each of them the
  // taps that do; the others read only transparent canvas and stay zero.
  int firstColumn = 0;
  int endColumn = 0;
  std::vector<int> tapFrom;
  std::vector<int> tapTo;
  // For each made row y, the least first canvas row and the least end of the rows from y
  // on: the made rows a canvas row adds into are found from these without a search.
  std::vector<int> leastFirstFrom;
  std::vector<int> leastEndFrom;
  int lowRow = 0;  // made rows before it read no row still to come
  // Distinct rows at the made width, their read columns, kGroupRows of them spread at once;
  // `current` is the one the rows being added repeat.
  std::vector<float> spreads;
  std::size_t spreadFloats = 0;
  std::size_t current = 0;
  // Every made row, weighted by opacity, as rows are added: only its read columns, as
  // the others read nothing but transparent canvas and stay zero.
  std::vector<float> sums;
};

// Rows read but not yet spread: the distinct ones weighted, and for each run of rows which
// weighted row it repeats.
struct RgbaResampler::Band {
  struct Run {
    int slot;   // the weighted row, or -1 for the last distinct row before it
    int count;  // rows in the run
  };
  std::vector<float> weighted;
  std::vector<Run> runs;
  int slots = 0;
  int slotsUsed = 0;
  int firstRow = 0;  // the picture row the band starts at
};

RgbaResampler::RgbaResampler(int width, int height, CanvasPlacement placement,
                             std::vector<ResizeSize> sizes, ResizeOptions options)
    : width_(width), height_(height), placement_(placement), options_(options) {
  const CanvasPlacement& p = placement;
  if (width <= 0 || height <= 0 || p.left < 0 || p.top < 0 ||
      std::int64_t{p.left} + width > p.canvasWidth ||
      std::int64_t{p.top} + height > p.canvasHeight) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const bool linear = options.light == ResizeLight::Linear;
  for (int v = 0; v < 256; ++v) {
    channel_[static_cast<std::size_t>(v)] =
        linear ? encodedToLinear(v / 255.0) : static_cast<float>(v / 255.0);
  }
  for (const ResizeSize size : sizes) {
    if (size.width <= 0 || size.height <= 0) throw EInvalidGraphic(kBitmapImageNotValid);
    Plan plan;
    plan.size = size;
    plan.across = contributions(p.canvasWidth, size.width, options.kernel);
    plan.down = contributions(p.canvasHeight, size.height, options.kernel);
    const auto mw = static_cast<std::size_t>(size.width);
    plan.tapFrom.resize(mw);
    plan.tapTo.resize(mw);
    plan.firstColumn = size.width;
    plan.endColumn = 0;
    for (std::size_t x = 0; x < mw; ++x) {
      const int first = plan.across.first[x];
      const int from = std::max(first, p.left);
      const int to = std::min(first + plan.across.count[x], p.left + width);
      plan.tapFrom[x] = from - first;
      plan.tapTo[x] = std::max(to - first, from - first);
      if (to > from) {
        plan.firstColumn = std::min(plan.firstColumn, static_cast<int>(x));
        plan.endColumn = static_cast<int>(x) + 1;
      }
    }
    if (plan.endColumn <= plan.firstColumn) plan.firstColumn = plan.endColumn = 0;
    const auto mh = static_cast<std::size_t>(size.height);
    plan.leastFirstFrom.resize(mh + 1, std::numeric_limits<int>::max());
    plan.leastEndFrom.resize(mh + 1, std::numeric_limits<int>::max());
    for (std::size_t y = mh; y-- > 0;) {
      const int first = plan.down.first[y];
      plan.leastFirstFrom[y] = std::min(plan.leastFirstFrom[y + 1], first);
      plan.leastEndFrom[y] = std::min(plan.leastEndFrom[y + 1], first + plan.down.count[y]);
    }
    plan.spreadFloats = static_cast<std::size_t>(plan.endColumn - plan.firstColumn) * 4;
    plan.spreads.resize(plan.spreadFloats * kGroupRows);
    plan.sums.assign(mh * plan.spreadFloats, 0.0f);
    plans_.push_back(std::move(plan));
  }
}

RgbaResampler::~RgbaResampler() = default;

RgbaResampler::Contributions RgbaResampler::contributions(int sourceSide, int madeSide,
                                                          ResizeKernel kernel) {
  const double scale = static_cast<double>(sourceSide) / madeSide;
  // Going down, the kernel stretches over as many source pixels as one made pixel covers,
  // which is what keeps fine detail from aliasing; going up it stays one pixel wide.
  const double stretch = std::max(scale, 1.0);
  const double reach = kernelRadius(kernel) * stretch;
  Contributions result;
  result.taps = static_cast<int>(std::ceil(reach)) * 2 + 2;
  result.first.resize(static_cast<std::size_t>(madeSide));
  result.count.resize(static_cast<std::size_t>(madeSide));
  result.weights.assign(static_cast<std::size_t>(madeSide) * result.taps, 0.0f);
  std::vector<double> w(static_cast<std::size_t>(result.taps));
  for (int i = 0; i < madeSide; ++i) {
    const double centre = (i + 0.5) * scale;
    int from = static_cast<int>(std::floor(centre - reach));
    int to = static_cast<int>(std::ceil(centre + reach));
    from = std::max(from, 0);
    to = std::min(to, sourceSide);
    double total = 0.0;
    int n = 0;
    for (int s = from; s < to && n < result.taps; ++s, ++n) {
      double weight;
      if (kernel == ResizeKernel::Area) {
        // A box one made pixel wide: a partly covered source pixel counts by the part it
        // shares with the made one.
        const double left = std::max<double>(s, centre - reach);
        const double right = std::min<double>(s + 1, centre + reach);
        weight = std::max(0.0, right - left);
      } else {
        weight = lanczos3((s + 0.5 - centre) / stretch);
      }
      w[static_cast<std::size_t>(n)] = weight;
      total += weight;
    }
    // Trailing taps of no weight are dropped so the inner loops stay short.
    while (n > 1 && w[static_cast<std::size_t>(n) - 1] == 0.0) --n;
    int lead = 0;
    while (lead < n - 1 && w[static_cast<std::size_t>(lead)] == 0.0) ++lead;
    result.first[static_cast<std::size_t>(i)] = from + lead;
    result.count[static_cast<std::size_t>(i)] = n - lead;
    float* out = result.weights.data() + static_cast<std::size_t>(i) * result.taps;
    for (int k = lead; k < n; ++k) {
      out[k - lead] = static_cast<float>(total != 0.0 ? w[static_cast<std::size_t>(k)] / total
                                                      : (k == lead ? 1.0 : 0.0));
    }
  }
  return result;
}

void RgbaResampler::weighRow(const std::uint8_t* in, float* out) const {
  const auto width = static_cast<std::size_t>(width_);
  for (std::size_t i = 0; i < width * 4; i += 4) {
    const float a = in[i + 3] / 255.0f;
    out[i] = channel_[in[i]] * a;
    out[i + 1] = channel_[in[i + 1]] * a;
    out[i + 2] = channel_[in[i + 2]] * a;
    out[i + 3] = a;
  }
}

void RgbaResampler::weighRuns(const std::vector<ColourRun>& runs, float* out) const {
  const auto width = static_cast<std::size_t>(width_);
  std::size_t x = 0;
  // Each colour weighed as weighRow weighs a pixel of it.
  auto weigh = [&](const RgbaColour& in, float* to) {
    const float a = in[3] / 255.0f;
    to[0] = channel_[in[0]] * a;
    to[1] = channel_[in[1]] * a;
    to[2] = channel_[in[2]] * a;
    to[3] = a;
  };
  for (const ColourRun& run : runs) {
    float weighed[2][4];
    weigh(run.first, weighed[0]);
    weigh(run.second, weighed[1]);
    const std::size_t start = x;
    const std::size_t end = std::min(width, x + static_cast<std::size_t>(std::max(run.length, 0)));
    if (run.oneColour()) {
      for (; x < end; ++x) std::memcpy(out + 4 * x, weighed[0], sizeof weighed[0]);
    } else {
      for (; x < end; ++x) std::memcpy(out + 4 * x, weighed[(x - start) & 1], sizeof weighed[0]);
    }
  }
  // Runs short of the width leave the rest transparent rather than unset.
  std::fill(out + 4 * x, out + 4 * width, 0.0f);
}

void RgbaResampler::fillBand(RowSource& rows, Band& band) {
  const auto rowFloats = static_cast<std::size_t>(width_) * 4;
  const auto rowBytes = rowFloats;
  band.runs.clear();
  band.slotsUsed = 0;
  band.firstRow = rowsRead_;
  if (lastRow_.size() != rowBytes) lastRow_.resize(rowBytes);
  std::vector<std::uint8_t>& row = rowScratch_;
  if (row.size() != rowBytes) row.resize(rowBytes);
  // A band ends when its weighted rows are used up, or after as many runs again, so a long
  // stretch of repeated rows is still shared out in bands.
  const bool runs = rows.givesRuns();
  while (rowsRead_ < height_ && band.slotsUsed < band.slots &&
         band.runs.size() < static_cast<std::size_t>(band.slots) * 4) {
    float* slot = band.weighted.data() + static_cast<std::size_t>(band.slotsUsed) * rowFloats;
    if (runs) {
      const int count = std::clamp(rows.nextRuns(runsScratch_), 1, height_ - rowsRead_);
      rowsRead_ += count;
      if (haveLastRow_ && runsScratch_ == lastRuns_) {
        band.runs.push_back({-1, count});
        continue;
      }
      std::swap(runsScratch_, lastRuns_);
      haveLastRow_ = true;
      weighRuns(lastRuns_, slot);
      band.runs.push_back({band.slotsUsed++, count});
      continue;
    }
    const int count = std::clamp(rows.next(row.data()), 1, height_ - rowsRead_);
    rowsRead_ += count;
    if (haveLastRow_ && std::equal(row.begin(), row.end(), lastRow_.begin())) {
      band.runs.push_back({-1, count});
      continue;
    }
    std::swap(row, lastRow_);
    haveLastRow_ = true;
    weighRow(lastRow_.data(), slot);
    band.runs.push_back({band.slotsUsed++, count});
  }
}

void RgbaResampler::spreadRow(const Plan& plan, const float* weighted, float* out) const {
  const Contributions& across = plan.across;
  const auto firstColumn = static_cast<std::size_t>(plan.firstColumn);
  const auto endColumn = static_cast<std::size_t>(plan.endColumn);
  // Only the taps on the picture are summed: the canvas around it is transparent, and
  // adding its zeros would leave the sum as it is.
  auto taps = [&](std::size_t x, const float*& w, const float*& p) {
    const int from = plan.tapFrom[x];
    w = across.weights.data() + x * static_cast<std::size_t>(across.taps) + from;
    p = weighted + static_cast<std::size_t>(across.first[x] + from - placement_.left) * 4;
    return plan.tapTo[x] - from;
  };
  auto store = [&](std::size_t x, const Channels& sum) {
    std::memcpy(out + (x - firstColumn) * 4, &sum, sizeof sum);
  };
  // Four made columns at a time, each summing its own taps in order from the first: one
  // sum alone waits on its previous add at every tap, four side by side keep the adder
  // busy, and each comes out as it would alone.
  std::size_t x = firstColumn;
  for (; x + 4 <= endColumn; x += 4) {
    const float* w[4];
    const float* p[4];
    int n[4];
    for (std::size_t j = 0; j < 4; ++j) n[j] = taps(x + j, w[j], p[j]);
    const int common = std::min(std::min(n[0], n[1]), std::min(n[2], n[3]));
    Channels s0 = {0, 0, 0, 0};
    Channels s1 = s0;
    Channels s2 = s0;
    Channels s3 = s0;
    for (int k = 0; k < common; ++k) {
      s0 += w[0][k] * loadChannels(p[0] + 4 * k);
      s1 += w[1][k] * loadChannels(p[1] + 4 * k);
      s2 += w[2][k] * loadChannels(p[2] + 4 * k);
      s3 += w[3][k] * loadChannels(p[3] + 4 * k);
    }
    for (int k = common; k < n[0]; ++k) s0 += w[0][k] * loadChannels(p[0] + 4 * k);
    for (int k = common; k < n[1]; ++k) s1 += w[1][k] * loadChannels(p[1] + 4 * k);
    for (int k = common; k < n[2]; ++k) s2 += w[2][k] * loadChannels(p[2] + 4 * k);
    for (int k = common; k < n[3]; ++k) s3 += w[3][k] * loadChannels(p[3] + 4 * k);
    store(x, s0);
    store(x + 1, s1);
    store(x + 2, s2);
    store(x + 3, s3);
  }
  for (; x < endColumn; ++x) {
    const float* w;
    const float* p;
    const int n = taps(x, w, p);
    Channels sum = {0, 0, 0, 0};
    for (int k = 0; k < n; ++k) sum += w[k] * loadChannels(p + 4 * k);
    store(x, sum);
  }
}

template <int Rows>
void RgbaResampler::spreadRows(const Plan& plan, const float* const* weighted,
                               float* const* out) const {
  const Contributions& across = plan.across;
  const auto firstColumn = static_cast<std::size_t>(plan.firstColumn);
  const auto endColumn = static_cast<std::size_t>(plan.endColumn);
  // Each row's column sums its taps in the order spreadRow does, with the same multiply
  // and add, so it comes out as it would alone.
  for (std::size_t x = firstColumn; x < endColumn; ++x) {
    const int from = plan.tapFrom[x];
    const float* w = across.weights.data() + x * static_cast<std::size_t>(across.taps) + from;
    const std::size_t at = static_cast<std::size_t>(across.first[x] + from - placement_.left) * 4;
    const int n = plan.tapTo[x] - from;
    Channels sums[Rows];
    const float* p[Rows];
#pragma GCC unroll 8
    for (int j = 0; j < Rows; ++j) {
      sums[j] = Channels{0, 0, 0, 0};
      p[j] = weighted[j] + at;
    }
    for (int k = 0; k < n; ++k) {
      const float weight = w[k];
#pragma GCC unroll 8
      for (int j = 0; j < Rows; ++j) sums[j] += weight * loadChannels(p[j] + 4 * k);
    }
#pragma GCC unroll 8
    for (int j = 0; j < Rows; ++j) {
      std::memcpy(out[j] + (x - firstColumn) * 4, &sums[j], sizeof sums[j]);
    }
  }
}

void RgbaResampler::spreadBand(Plan& plan, const Band& band) const {
  const Contributions& down = plan.down;
  const auto rowFloats = static_cast<std::size_t>(width_) * 4;
  const auto mh = plan.size.height;
  const std::size_t spreadFloats = plan.spreadFloats;
  int canvasRow = placement_.top + band.firstRow;
  for (const Band::Run& run : band.runs) {
    if (run.slot >= 0) {
      // The band's distinct rows come in order, so the first of each group spreads the
      // group; the rows before it, and the repeats of them, have all been added by then.
      const auto slot = static_cast<std::size_t>(run.slot);
      if (slot % kGroupRows == 0) {
        const std::size_t count =
            std::min(kGroupRows, static_cast<std::size_t>(band.slotsUsed) - slot);
        const float* weighted[kGroupRows];
        float* out[kGroupRows];
        for (std::size_t j = 0; j < count; ++j) {
          weighted[j] = band.weighted.data() + (slot + j) * rowFloats;
          out[j] = plan.spreads.data() + j * spreadFloats;
        }
        std::size_t done = 0;
        for (; done + 8 <= count; done += 8) spreadRows<8>(plan, weighted + done, out + done);
        for (; done + 4 <= count; done += 4) spreadRows<4>(plan, weighted + done, out + done);
        for (; done + 2 <= count; done += 2) spreadRows<2>(plan, weighted + done, out + done);
        // A row alone sums four of its columns side by side instead.
        if (done < count) spreadRow(plan, weighted[done], out[done]);
      }
      plan.current = slot % kGroupRows;
    }
    // Each made row adds its canvas rows in order from the top, one multiply and one add
    // a value, so its sums come out the same however the rows arrive in bands.
    for (int r = canvasRow; r < canvasRow + run.count; ++r) {
      while (plan.lowRow < mh && plan.leastEndFrom[static_cast<std::size_t>(plan.lowRow)] <= r) {
        ++plan.lowRow;
      }
      for (int y = plan.lowRow; y < mh && plan.leastFirstFrom[static_cast<std::size_t>(y)] <= r;
           ++y) {
        const auto yi = static_cast<std::size_t>(y);
        const int k = r - down.first[yi];
        if (k < 0 || k >= down.count[yi]) continue;
        const float weight =
            down.weights[yi * static_cast<std::size_t>(down.taps) + static_cast<std::size_t>(k)];
        float* sum = plan.sums.data() + yi * spreadFloats;
        const float* row = plan.spreads.data() + plan.current * spreadFloats;
        // Four values at a time in vector registers (the spread row holds whole pixels),
        // each the same multiply and add it would be alone.
        for (std::size_t i = 0; i < spreadFloats; i += 4) {
          const Channels added = loadChannels(sum + i) + weight * loadChannels(row + i);
          std::memcpy(sum + i, &added, sizeof added);
        }
      }
    }
    canvasRow += run.count;
  }
}

void RgbaResampler::read(RowSource& rows) {
  if (rows.width() != width_ || rows.height() != height_) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  // Bands of about four mebibytes of weighted rows each, two of them: one filled from the
  // source while the other is spread, on as many cores as there are. Each band starts
  // threads of its own, so a narrow picture of many rows wants bands of many rows.
  constexpr std::size_t kBandFloats = std::size_t{1} << 20;
  const auto rowFloats = static_cast<std::size_t>(width_) * 4;
  const int slots = static_cast<int>(std::clamp<std::size_t>(kBandFloats / rowFloats, 1, 256));
  std::array<Band, 2> bands;
  for (Band& band : bands) {
    band.slots = slots;
    band.weighted.resize(static_cast<std::size_t>(slots) * rowFloats);
  }
  fillBand(rows, bands[0]);
  for (std::size_t current = 0; !bands[current].runs.empty(); current ^= 1) {
    Band& next = bands[current ^ 1];
    next.runs.clear();
    forEachOnCores(plans_.size() + 1, [&](std::size_t task) {
      if (task == 0) {
        fillBand(rows, next);
      } else {
        spreadBand(plans_[task - 1], bands[current]);
      }
    });
  }
}

RgbaImage RgbaResampler::made(std::size_t which) const {
  const Plan& plan = plans_.at(which);
  const bool linear = options_.light == ResizeLight::Linear;
  const auto mw = static_cast<std::size_t>(plan.size.width);
  const auto mh = static_cast<std::size_t>(plan.size.height);
  RgbaImage made;
  made.width = plan.size.width;
  made.height = plan.size.height;
  // Columns that read no column of the picture are transparent, and so black.
  made.rgba.assign(mw * mh * 4, 0);
  const auto firstColumn = static_cast<std::size_t>(plan.firstColumn);
  const auto endColumn = static_cast<std::size_t>(plan.endColumn);
  for (std::size_t y = 0; y < mh; ++y) {
    std::uint8_t* out = made.rgba.data() + y * mw * 4;
    for (std::size_t x = firstColumn; x < endColumn; ++x) {
      const float* sum = plan.sums.data() + y * plan.spreadFloats + (x - firstColumn) * 4;
      const std::uint8_t a = toByte(sum[3]);
      if (a == 0) continue;
      // The colour is divided by the opacity as summed, before rounding, so a colour the
      // neighbourhood shares comes back exactly whatever its opacity rounds to.
      const double opacity = sum[3];
      for (int c = 0; c < 3; ++c) {
        const double straight = std::clamp(sum[c] / opacity, 0.0, 1.0);
        out[4 * x + static_cast<std::size_t>(c)] =
            toByte(linear ? linearToEncoded(straight) : straight);
      }
      out[4 * x + 3] = a;
    }
  }
  return made;
}

RgbaImage resizeRgba(const RgbaImage& source, int width, int height, ResizeOptions options) {
  if (source.width <= 0 || source.height <= 0 ||
      source.rgba.size() != static_cast<std::size_t>(source.width) * source.height * 4) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  RgbaResampler resampler(source.width, source.height,
                          CanvasPlacement::whole(source.width, source.height), {{width, height}},
                          options);
  HeldRows rows(std::shared_ptr<const RgbaImage>(&source, [](const RgbaImage*) {}));
  resampler.read(rows);
  return resampler.made(0);
}

RgbaImage squareOnTransparent(const RgbaImage& picture) {
  if (picture.width == picture.height) return picture;
  const int side = std::max(picture.width, picture.height);
  // A long thin picture makes a square far larger than itself.
  if (!limits::storageAllowed(side, side, 32)) throw EOutOfResources(ENOMEM);
  RgbaImage square;
  square.width = side;
  square.height = side;
  square.rgba.assign(static_cast<std::size_t>(side) * side * 4, 0);
  const int left = (side - picture.width) / 2;
  const int top = (side - picture.height) / 2;
  const auto rowBytes = static_cast<std::size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(picture.rgba.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes,
                square.rgba.data() + (static_cast<std::size_t>(top + y) * side + left) * 4);
  }
  return square;
}

}  // namespace tarvello
