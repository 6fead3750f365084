// Resampling of red-green-blue-alpha pictures, for making icon entries of one size from
// art drawn at another.
#pragma once

#include <array>
#include <cstddef>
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
  // The most bytes of weighted pixels kept between sizes: those of a 4096 x 4096 picture.
  static constexpr std::size_t kKeptWeightedBytes = std::size_t{256} << 20;

  // Fails as resizeRgba does for a picture of no pixels or whose pixels do not match it.
  // The picture must outlive the resampler. A picture whose weighted pixels would take more
  // than `keptBytes` is weighted again for each size.
  explicit RgbaResampler(const RgbaImage& source, ResizeOptions options = {},
                         std::size_t keptBytes = kKeptWeightedBytes);
  RgbaImage resize(int width, int height) const;

 private:
  // Row y weighted by opacity: red, green, blue (in the chosen light) times alpha, alpha.
  void weighRow(int y, float* out) const;

  const RgbaImage& source_;
  ResizeOptions options_;
  std::array<float, 256> channel_{};
  std::vector<float> premultiplied_;  // every row weighted, when the picture is not too large
};

// The picture centred on a transparent square whose side is its longer side; a square
// picture comes back unchanged. An odd margin puts its extra pixel after the picture. A
// square over the storage limits fails with EOutOfResources for ENOMEM.
RgbaImage squareOnTransparent(const RgbaImage& picture);

}  // namespace tarvello
