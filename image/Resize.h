// Resampling of red-green-blue-alpha pictures, for making icon entries of one size from
// art drawn at another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/Rgba.h"
#include "image/RowSource.h"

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

// A made size: width x height, each 1 or more.
struct ResizeSize {
  int width = 0;
  int height = 0;
};

// Where a picture lies on the canvas it is resampled as: a canvas of canvasWidth x
// canvasHeight, transparent but for the picture, whose top left pixel is at (left, top).
// The picture lies wholly inside it.
struct CanvasPlacement {
  int canvasWidth = 0;
  int canvasHeight = 0;
  int left = 0;
  int top = 0;

  // The picture alone, filling the canvas.
  static CanvasPlacement whole(int width, int height) { return {width, height, 0, 0}; }
  // The picture centred on a square whose side is its longer side; an odd margin puts its
  // extra pixel after the picture, as squareOnTransparent does.
  static CanvasPlacement centredOnSquare(int width, int height);
};

// One picture resampled to several sizes at once, read a row at a time from the top. Each
// row is weighted by its opacity once and spread across every made width, then added into
// the made rows that read it, so what is held is the made sizes and a few source rows,
// never the picture. A source that gives its rows as runs of one colour is read and weighed
// at what its runs cost. The transparent canvas around the picture costs nothing: neither its
// rows nor its columns are visited, which leaves every sum as it would be with them. A
// row the source repeats is spread once. made() gives, pixel for pixel, what resizeRgba
// gives for the picture drawn on its canvas.
class RgbaResampler {
 public:
  // Fails with EInvalidGraphic "Bitmap image is not valid" for a picture or canvas of no
  // pixels, a picture that does not lie on its canvas, or a size of no pixels.
  RgbaResampler(int width, int height, CanvasPlacement placement, std::vector<ResizeSize> sizes,
                ResizeOptions options = {});
  ~RgbaResampler();
  RgbaResampler(const RgbaResampler&) = delete;
  RgbaResampler& operator=(const RgbaResampler&) = delete;

  // Reads every row of `rows`, whose sides must be the picture's, and adds it into every
  // made size. The source is read on one thread while the rows already read are spread on
  // the others. Fails as the source fails; the sizes are then not to be used.
  void read(RowSource& rows);

  // The picture at sizes[which], once every row has been read.
  RgbaImage made(std::size_t which) const;

 private:
  struct Contributions {
    std::vector<int> first;      // for each made pixel, the first source pixel it reads
    std::vector<int> count;      // and how many it reads
    std::vector<float> weights;  // `taps` a made pixel, summing to one
    int taps = 0;
  };
  struct Plan;
  struct Band;

  static Contributions contributions(int sourceSide, int madeSide, ResizeKernel kernel);
  // A picture row weighted by opacity: red, green, blue (in the chosen light) times alpha,
  // alpha.
  void weighRow(const std::uint8_t* in, float* out) const;
  // The same for a row given as runs, each colour weighed once.
  void weighRuns(const std::vector<ColourRun>& runs, float* out) const;
  // Reads rows from `rows` into `band` until it is full or the picture ends.
  void fillBand(RowSource& rows, Band& band);
  // One weighted row at one made size's width, into `out`.
  void spreadRow(const Plan& plan, const float* weighted, float* out) const;
  // `Rows` weighted rows at one made size's width at once, row j into out[j].
  template <int Rows>
  void spreadRows(const Plan& plan, const float* const* weighted, float* const* out) const;
  // Spreads the band's rows across one made size and adds them into its made rows.
  void spreadBand(Plan& plan, const Band& band) const;

  int width_;
  int height_;
  CanvasPlacement placement_;
  ResizeOptions options_;
  std::array<float, 256> channel_{};
  std::vector<Plan> plans_;
  // What the reader keeps between bands: the last row read, to tell a row repeated.
  std::vector<std::uint8_t> lastRow_;
  std::vector<std::uint8_t> rowScratch_;
  // The same for a source that gives its rows as runs.
  std::vector<ColourRun> lastRuns_;
  std::vector<ColourRun> runsScratch_;
  bool haveLastRow_ = false;
  int rowsRead_ = 0;
};

// The picture resampled to width x height (each 1 or more), colours weighted by their
// opacity (premultiplied) so a transparent pixel's hidden colour never bleeds into its
// neighbours. A pixel that comes out fully transparent is black. The same picture and
// options give the same pixels on every run. Works both ways, down and up.
RgbaImage resizeRgba(const RgbaImage& source, int width, int height, ResizeOptions options = {});

// The picture centred on a transparent square whose side is its longer side; a square
// picture comes back unchanged. An odd margin puts its extra pixel after the picture. A
// square over the storage limits fails with EOutOfResources for ENOMEM.
RgbaImage squareOnTransparent(const RgbaImage& picture);

}  // namespace tarvello
