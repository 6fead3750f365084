// Resampling of red-green-blue-alpha pictures, for making icon entries of one size from
// art drawn at another.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "image/Rgba.h"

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

// A made size: width x height, each 1 or more.
struct ResizeSize {
  int width = 0;
  int height = 0;
};

// One picture resampled to several sizes at once. Each source row is weighted by its
// opacity once and spread across every made width while it is still in the cache, so the
// picture is read once however many sizes are made; the rows can be shared out between
// threads. made() gives what resizeRgba gives, pixel for pixel.
class RgbaResampler {
 public:
  // Fails as resizeRgba does for a picture of no pixels, whose pixels do not match it, or
  // for a size of no pixels. The picture must outlive the resampler.
  RgbaResampler(const RgbaImage& source, std::vector<ResizeSize> sizes, ResizeOptions options = {});

  int sourceHeight() const { return source_.height; }

  // Weighs source rows [first, last) and spreads them across every made width. Calls for
  // ranges that do not overlap may run at the same time on different threads.
  void spreadRows(int first, int last);

  // The picture at sizes[which], once every source row has been spread.
  RgbaImage made(std::size_t which) const;

 private:
  struct Contributions {
    std::vector<int> first;      // for each made pixel, the first source pixel it reads
    std::vector<int> count;      // and how many it reads
    std::vector<float> weights;  // `taps` a made pixel, summing to one
    int taps = 0;
  };
  struct Plan {
    ResizeSize size;
    Contributions across;     // made columns from source columns
    std::vector<float> rows;  // every source row at the made width, weighted by opacity
  };

  static Contributions contributions(int sourceSide, int madeSide, ResizeKernel kernel);
  // Row y weighted by opacity: red, green, blue (in the chosen light) times alpha, alpha.
  void weighRow(int y, float* out) const;

  const RgbaImage& source_;
  ResizeOptions options_;
  std::array<float, 256> channel_{};
  std::vector<Plan> plans_;
};

// The picture centred on a transparent square whose side is its longer side; a square
// picture comes back unchanged. An odd margin puts its extra pixel after the picture. A
// square over the storage limits fails with EOutOfResources for ENOMEM.
RgbaImage squareOnTransparent(const RgbaImage& picture);

}  // namespace tarvello
