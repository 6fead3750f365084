#include "formats/RgbaResize.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "formats/FormatErrors.h"
#include "graphics/Errors.h"
#include "graphics/Limits.h"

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

// For each made pixel along one side: the first source pixel it reads and the weights
// of that one and the ones after it, summing to one.
struct Contributions {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `taps` a made pixel
  int taps = 0;
};

Contributions contributions(int sourceSide, int madeSide, ResizeKernel kernel) {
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

float encodedToLinear(double v) {
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

double linearToEncoded(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

}  // namespace

RgbaResampler::RgbaResampler(const RgbaImage& source, ResizeOptions options, std::size_t keptBytes)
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
  // Weighted pixels take four times the bytes of the picture, so only a picture of
  // ordinary size keeps them; a larger one is weighted row by row for every size.
  if (source.rgba.size() <= keptBytes / sizeof(float)) {
    premultiplied_.resize(source.rgba.size());
    for (int y = 0; y < source.height; ++y) {
      weighRow(y, premultiplied_.data() + static_cast<std::size_t>(y) * source.width * 4);
    }
  }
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

RgbaImage resizeRgba(const RgbaImage& source, int width, int height, ResizeOptions options) {
  return RgbaResampler(source, options).resize(width, height);
}

RgbaImage RgbaResampler::resize(int width, int height) const {
  if (width <= 0 || height <= 0) throw EInvalidGraphic(kBitmapImageNotValid);
  const ResizeOptions options = options_;
  const bool linear = options.light == ResizeLight::Linear;
  const auto sw = static_cast<std::size_t>(source_.width);
  const auto sh = static_cast<std::size_t>(source_.height);
  const auto mw = static_cast<std::size_t>(width);
  const auto mh = static_cast<std::size_t>(height);

  // Rows first: every source row becomes a row of the made width.
  const Contributions across = contributions(source_.width, width, options.kernel);
  std::vector<float> rows(sh * mw * 4);
  std::vector<float> scratch(premultiplied_.empty() ? sw * 4 : 0);
  for (std::size_t y = 0; y < sh; ++y) {
    const float* premultiplied = premultiplied_.data() + y * sw * 4;
    if (premultiplied_.empty()) {
      weighRow(static_cast<int>(y), scratch.data());
      premultiplied = scratch.data();
    }
    float* out = rows.data() + y * mw * 4;
    for (std::size_t x = 0; x < mw; ++x) {
      const float* w = across.weights.data() + x * static_cast<std::size_t>(across.taps);
      const float* p = premultiplied + static_cast<std::size_t>(across.first[x]) * 4;
      float r = 0, g = 0, b = 0, a = 0;
      for (int k = 0; k < across.count[x]; ++k, p += 4) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
        a += w[k] * p[3];
      }
      out[4 * x] = r;
      out[4 * x + 1] = g;
      out[4 * x + 2] = b;
      out[4 * x + 3] = a;
    }
  }

  const Contributions down = contributions(source_.height, height, options.kernel);
  RgbaImage made;
  made.width = width;
  made.height = height;
  made.rgba.resize(mw * mh * 4);
  std::vector<float> sum(mw * 4);
  for (std::size_t y = 0; y < mh; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = down.weights.data() + y * static_cast<std::size_t>(down.taps);
    for (int k = 0; k < down.count[y]; ++k) {
      const float* row = rows.data() + (static_cast<std::size_t>(down.first[y]) + k) * mw * 4;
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
