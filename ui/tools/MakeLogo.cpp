// Draws the maker's logo for the About box and writes it as the JPEG stream the box
// carries: 120 x 123, baseline, JFIF 1.02, full-resolution chroma, restart interval 15.
// Usage: tarvello-make-logo OUTPUT.jpg
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

// After <cstdio>: the library's header uses FILE and size_t without declaring them.
#include <jpeglib.h>

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 123;
// Each output pixel averages kSamples x kSamples points, so the edges come out smooth.
constexpr int kSamples = 4;

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The picture as a function of a point: a pale sky, a blue ring with a tail (the "Q"), a
// warm spark inside it and a wave along the bottom.
Rgb shade(double x, double y) {
  const Rgb skyTop{0.93, 0.96, 1.00};
  const Rgb skyBottom{0.78, 0.86, 0.98};
  Rgb colour = mix(skyTop, skyBottom, y / kHeight);

  const double wave = 100.0 + 5.0 * std::sin(x / kWidth * 2.0 * std::numbers::pi * 1.5);
  if (y > wave) colour = mix(Rgb{0.20, 0.45, 0.85}, Rgb{0.10, 0.25, 0.60}, (y - wave) / 23.0);

  const double cx = 58.0;
  const double cy = 52.0;
  const double dx = x - cx;
  const double dy = y - cy;
  const double radius = std::sqrt(dx * dx + dy * dy);
  const bool inRing = radius >= 27.0 && radius <= 41.0;

  // The tail: a thick stroke from inside the ring towards the lower right.
  const double tx = x - 70.0;
  const double ty = y - 66.0;
  const double along = (tx + ty) / std::numbers::sqrt2;
  const double across = (tx - ty) / std::numbers::sqrt2;
  const bool inTail = along >= -4.0 && along <= 30.0 && std::abs(across) <= 6.0;

  if (inRing || inTail) {
    // Lit from the upper left, so the ring looks rounded.
    const double light = std::clamp(0.5 - (dx + dy) / 120.0, 0.0, 1.0);
    colour = mix(Rgb{0.00, 0.10, 0.55}, Rgb{0.25, 0.50, 1.00}, light);
  }

  const double sx = x - 52.0;
  const double sy = y - 46.0;
  const double spark = std::abs(sx) + std::abs(sy) * 0.6 + std::abs(sx * sy) * 0.08;
  if (spark < 7.0) colour = mix(Rgb{1.00, 0.85, 0.20}, Rgb{1.00, 0.45, 0.05}, spark / 7.0);
  return colour;
}

std::uint8_t toByte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

std::vector<std::uint8_t> drawLogo() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgb c = shade(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      constexpr double kCount = kSamples * kSamples;
      const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 3;
      pixels[at] = toByte(sum.r / kCount);
      pixels[at + 1] = toByte(sum.g / kCount);
      pixels[at + 2] = toByte(sum.b / kCount);
    }
  }
  return pixels;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct CompressorGuard {
  jpeg_compress_struct* cinfo;
  ~CompressorGuard() { jpeg_destroy_compress(cinfo); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
    return 2;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(argv[1], "wb"));
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> pixels = drawLogo();

  // The library's own error handler prints its message and ends the tool, which is all a
  // build-time tool needs.
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  CompressorGuard guard{&cinfo};
  jpeg_stdio_dest(&cinfo, file.get());

  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 92, TRUE);
  // Full-resolution chroma keeps the thin edges of the ring free of colour fringes.
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.restart_interval = 15;
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 2;

  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() +
                                        static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return 0;
}
