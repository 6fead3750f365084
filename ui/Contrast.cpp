#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace tarvello {

namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// Steps from a colour to white or black; fine enough that the colour found is barely
// further from the preferred one than it must be.
constexpr int kSteps = 64;

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& preferred, const QColor& fallback) {
  if (contrastRatio(preferred, background) >= kReadableContrast) return preferred;
  if (contrastRatio(fallback, background) >= kReadableContrast) return fallback;
  const QColor white(255, 255, 255);
  const QColor black(0, 0, 0);
  const QColor target =
      contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
  const QColor from = preferred.toRgb();
  for (int step = 1; step < kSteps; ++step) {
    const double t = static_cast<double>(step) / kSteps;
    const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    const QColor mixed(mix(from.red(), target.red()), mix(from.green(), target.green()),
                       mix(from.blue(), target.blue()));
    if (contrastRatio(mixed, background) >= kReadableContrast) return mixed;
  }
  // White or black on any background reads at better than 4.58:1.
  return target;
}

}  // namespace tarvello
