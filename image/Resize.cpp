#include "image/Resize.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"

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

std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

}  // namespace

RgbaResampler::RgbaResampler(const RgbaImage& source, std::vector<ResizeSize> sizes,
                             ResizeOptions options)
    : source_(source), options_(options) {
  if (source.width <= 0 || source.height <= 0 ||
      source.rgba.size() != static_cast<std::size_t>(source.width) * source.height * 4) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const bool linear = options.light == ResizeLight::Linear;
  for (int v = 0; v < 256; ++v) {
    channel_[static_cast<std::size_t>(v)] =
        linear ? encodedToLinear(v / 255.0) : static_cast<float>(v / 255.0);
  }
  for (const ResizeSize size : sizes) {
    if (size.width <= 0 || size.height <= 0) throw EInvalidGraphic(kBitmapImageNotValid);
    Plan plan{size, contributions(source.width, size.width, options.kernel), {}};
    plan.rows.resize(static_cast<std::size_t>(source.height) * size.width * 4);
    plans_.push_back(std::move(plan));
  }
}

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

void RgbaResampler::weighRow(int y, float* out) const {
  const auto width = static_cast<std::size_t>(source_.width);
  const std::uint8_t* in = source_.rgba.data() + static_cast<std::size_t>(y) * width * 4;
  for (std::size_t i = 0; i < width * 4; i += 4) {
    const float a = in[i + 3] / 255.0f;
    out[i] = channel_[in[i]] * a;
    out[i + 1] = channel_[in[i + 1]] * a;
    out[i + 2] = channel_[in[i + 2]] * a;
    out[i + 3] = a;
  }
}

void RgbaResampler::spreadRows(int first, int last) {
  std::vector<float> weighted(static_cast<std::size_t>(source_.width) * 4);
  for (int y = std::max(first, 0); y < std::min(last, source_.height); ++y) {
    weighRow(y, weighted.data());
    for (Plan& plan : plans_) {
      const Contributions& across = plan.across;
      const auto mw = static_cast<std::size_t>(plan.size.width);
      float* out = plan.rows.data() + static_cast<std::size_t>(y) * mw * 4;
      for (std::size_t x = 0; x < mw; ++x) {
        const float* w = across.weights.data() + x * static_cast<std::size_t>(across.taps);
        const float* p = weighted.data() + static_cast<std::size_t>(across.first[x]) * 4;
        Channels sum = {0, 0, 0, 0};
        for (int k = 0; k < across.count[x]; ++k, p += 4) sum += w[k] * loadChannels(p);
        std::memcpy(out + 4 * x, &sum, sizeof sum);
      }
    }
  }
}

RgbaImage RgbaResampler::made(std::size_t which) const {
  const Plan& plan = plans_.at(which);
  const bool linear = options_.light == ResizeLight::Linear;
  const auto mw = static_cast<std::size_t>(plan.size.width);
  const auto mh = static_cast<std::size_t>(plan.size.height);
  const Contributions down = contributions(source_.height, plan.size.height, options_.kernel);
  RgbaImage made;
  made.width = plan.size.width;
  made.height = plan.size.height;
  made.rgba.resize(mw * mh * 4);
  std::vector<float> sum(mw * 4);
  for (std::size_t y = 0; y < mh; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = down.weights.data() + y * static_cast<std::size_t>(down.taps);
    for (int k = 0; k < down.count[y]; ++k) {
      const float* row = plan.rows.data() + (static_cast<std::size_t>(down.first[y]) + k) * mw * 4;
      const float weight = w[k];
      for (std::size_t i = 0; i < mw * 4; ++i) sum[i] += weight * row[i];
    }
    std::uint8_t* out = made.rgba.data() + y * mw * 4;
    for (std::size_t x = 0; x < mw; ++x) {
      const std::uint8_t a = toByte(sum[4 * x + 3]);
      if (a == 0) {
        std::fill_n(out + 4 * x, 4, std::uint8_t{0});
        continue;
      }
      // The colour is divided by the opacity as summed, before rounding, so a colour the
      // neighbourhood shares comes back exactly whatever its opacity rounds to.
      const double opacity = sum[4 * x + 3];
      for (int c = 0; c < 3; ++c) {
        const double straight = std::clamp(sum[4 * x + c] / opacity, 0.0, 1.0);
        out[4 * x + c] = toByte(linear ? linearToEncoded(straight) : straight);
      }
      out[4 * x + 3] = a;
    }
  }
  return made;
}

RgbaImage resizeRgba(const RgbaImage& source, int width, int height, ResizeOptions options) {
  RgbaResampler resampler(source, {{width, height}}, options);
  resampler.spreadRows(0, source.height);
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
