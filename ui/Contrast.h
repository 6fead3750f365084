// How well text reads on its background, and choosing text colours that read.
#pragma once

#include <QColor>

namespace tarvello {

// The least contrast ratio at which text reads well (the web's accessibility guidelines,
// level AA, for text of ordinary size).
inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours, from their relative luminance: 1 for the same colour
// up to 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// The colour for text on `background`: `preferred` where it reads, else `fallback` where
// that reads, else `preferred` taken toward white or black, whichever of them stands out
// more on `background`, just far enough to read.
QColor readableOn(const QColor& background, const QColor& preferred, const QColor& fallback);

}  // namespace tarvello
