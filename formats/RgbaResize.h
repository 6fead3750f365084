// Resampling of red-green-blue-alpha pictures, for making icon entries of one size from
// art drawn at another.
#pragma once

#include <vector>

#include "formats/Png.h"

namespace tarvello {

// The filter that weighs source pixels into each made pixel.
enum class ResizeKernel {
  Lanczos3,  // windowed sinc over three lobes: sharp edges, a little ringing
  Area,      // each made pixel the average of the source area it covers
};

// How colours are mixed: in the file's own (sRGB-encoded) values or in linear light.
enum class ResizeLight { Encoded, Linear };

// Area averaging in the stored values is what icons are made with: scored against the
// desktop's scalable icons drawn directly at each size (bench/icon-resize-quality), it comes
// closest, ahead of Lanczos-3 and of either kernel in linear light, because the drawing
// programs smooth edges by coverage in those same stored values.
struct ResizeOptions {
  ResizeKernel kernel = ResizeKernel::Area;
  ResizeLight light = ResizeLight::Encoded;
};

// The picture resampled to width x height (each 1 or more), colours weighted by their
// opacity (premultiplied) so a transparent pixel's hidden colour never bleeds into its
// neighbours. A pixel that comes out fully transparent is black. The same picture and
// options give the same pixels on every run. Works both ways, down and up.
RgbaImage resizeRgba(const RgbaImage& source, int width, int height, ResizeOptions options = {});

// One picture resampled to several sizes: its colours are weighted by opacity once, not
// once for every size. resize() gives what resizeRgba gives.
class RgbaResampler {
 public:
  // Fails as resizeRgba does for a picture of no pixels or whose pixels do not match it.
  explicit RgbaResampler(const RgbaImage& source, ResizeOptions options = {});
  RgbaImage resize(int width, int height) const;

 private:
  int width_;
  int height_;
  ResizeOptions options_;
  std::vector<float> premultiplied_;  // red, green, blue, alpha; colours times alpha
};

// The picture centred on a transparent square whose side is its longer side; a square
// picture comes back unchanged. An odd margin puts its extra pixel after the picture.
RgbaImage squareOnTransparent(const RgbaImage& picture);

}  // namespace tarvello
