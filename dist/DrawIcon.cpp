// Draws Tarvello's desktop icon at every size of the hicolor theme and writes each as a PNG.
//
// The picture: a landscape on a sheet (the bitmap) with a rounded tile in front of it that
// shows the same landscape in coarse blocks (the icon made from it). Every size is drawn
// from the same shapes, with edges put on whole pixels so the small sizes stay sharp.
//
// Usage: tarvello_draw_icon FOLDER
// writes FOLDER/<N>x<N>/apps/org.example.Tarvello.png for each size N.

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/Errors.h"

namespace tarvello::dist {
namespace {

constexpr std::array<int, 8> kSizes = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr const char* kIconName = "org.example.Tarvello";

// Samples per pixel along each axis; 8 x 8 makes edges smooth without visible steps.
constexpr int kSamples = 8;

// A colour with premultiplied alpha, so that averaging samples and painting over is exact.
struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
};

constexpr Colour opaque(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

Colour withAlpha(Colour colour, double alpha) {
  return {colour.r * alpha, colour.g * alpha, colour.b * alpha, colour.a * alpha};
}

void paintOver(Colour& under, Colour over) {
  const double keep = 1.0 - over.a;
  under = {over.r + under.r * keep, over.g + under.g * keep, over.b + under.b * keep,
           over.a + under.a * keep};
}

Colour mix(Colour from, Colour to, double t) {
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

constexpr Colour kOutline = opaque(0x263238);
constexpr Colour kSheet = opaque(0xFAFAFA);
constexpr Colour kSkyTop = opaque(0x3D85D8);
constexpr Colour kSkyBottom = opaque(0xA9D6F7);
constexpr Colour kSun = opaque(0xFFC62E);
constexpr Colour kFarHill = opaque(0x7CC576);
constexpr Colour kNearHill = opaque(0x2E8B3E);

// A rectangle with rounded corners, in pixels.
struct Box {
  double left;
  double top;
  double right;
  double bottom;
  double radius;
};

// Signed distance from a point to the box's edge: negative inside.
double distanceTo(const Box& box, double x, double y) {
  const double halfWidth = (box.right - box.left) / 2 - box.radius;
  const double halfHeight = (box.bottom - box.top) / 2 - box.radius;
  const double dx = std::abs(x - (box.left + box.right) / 2) - halfWidth;
  const double dy = std::abs(y - (box.top + box.bottom) / 2) - halfHeight;
  const double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
  return outside + std::min(std::max(dx, dy), 0.0) - box.radius;
}

Box inset(const Box& box, double by) {
  return {box.left + by, box.top + by, box.right - by, box.bottom - by,
          std::max(box.radius - by, 0.0)};
}

// The landscape at a point given in the unit square of the picture it fills.
Colour landscape(double u, double v) {
  auto within = [](double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  if (within(u, v, 0.70, 1.20, 0.62)) return kNearHill;
  if (within(u, v, 0.15, 1.10, 0.55)) return kFarHill;
  if (within(u, v, 0.66, 0.33, 0.15)) return kSun;
  return mix(kSkyTop, kSkyBottom, std::clamp(v, 0.0, 1.0));
}

// The shapes of the design at one size, edges on whole pixels.
class Design {
 public:
  explicit Design(int size)
      : size_(size),
        line_(std::max(1.0, std::round(size * 0.024))),
        sheet_{snap(0.05), snap(0.10), snap(0.74), snap(0.68), size * 0.05},
        tile_{snap(0.40), snap(0.36), snap(0.95), snap(0.91), size * 0.08},
        cells_(size < 32   ? 3
               : size < 64 ? 4
                           : 6) {}

  // The colour of the icon at one point of it, in pixels from its top-left corner.
  Colour at(double x, double y) const {
    Colour colour;
    paintSheet(colour, x, y);
    paintShadow(colour, x, y);
    paintTile(colour, x, y);
    return colour;
  }

 private:
  double snap(double fraction) const { return std::round(fraction * size_); }

  void paintSheet(Colour& colour, double x, double y) const {
    if (distanceTo(sheet_, x, y) > 0) return;
    const Box picture = inset(sheet_, line_ * 2);
    if (distanceTo(picture, x, y) > 0) {
      paintOver(colour, distanceTo(sheet_, x, y) > -line_ ? kOutline : kSheet);
      return;
    }
    paintOver(colour, landscape((x - picture.left) / (picture.right - picture.left),
                                (y - picture.top) / (picture.bottom - picture.top)));
  }

  // A soft shadow below and right of the tile lifts it off the sheet.
  void paintShadow(Colour& colour, double x, double y) const {
    const double offset = std::max(1.0, std::round(size_ * 0.025));
    const double spread = std::max(1.0, size_ * 0.04);
    const double d = distanceTo(tile_, x - offset, y - offset);
    if (d >= spread) return;
    const double strength = d <= 0 ? 1.0 : 1.0 - d / spread;
    paintOver(colour, withAlpha(opaque(0x000000), 0.35 * strength));
  }

  void paintTile(Colour& colour, double x, double y) const {
    const double d = distanceTo(tile_, x, y);
    if (d > 0) return;
    if (d > -line_) {
      paintOver(colour, kOutline);
      return;
    }
    const double margin = std::max(1.0, std::round(size_ * 0.05));
    const Box blocks = inset(tile_, line_ + margin);
    if (x < blocks.left || x >= blocks.right || y < blocks.top || y >= blocks.bottom) {
      paintOver(colour, kSheet);
      return;
    }
    // Each block takes the landscape's colour at its own centre, as a small icon would.
    const double width = (blocks.right - blocks.left) / cells_;
    const double height = (blocks.bottom - blocks.top) / cells_;
    const double column = std::floor((x - blocks.left) / width);
    const double row = std::floor((y - blocks.top) / height);
    paintOver(colour, landscape((column + 0.5) / cells_, (row + 0.5) / cells_));
  }

  int size_;
  double line_;
  Box sheet_;
  Box tile_;
  int cells_;
};

// Straight (not premultiplied) 8-bit RGBA, top row first, as PNG stores it.
std::vector<std::uint8_t> render(int size) {
  const Design design(size);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  auto byte = [](double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Colour sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Colour sample = design.at(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          sum = {sum.r + sample.r, sum.g + sample.g, sum.b + sample.b, sum.a + sample.a};
        }
      }
      const double count = kSamples * kSamples;
      const double alpha = sum.a / count;
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (alpha > 0) {
        pixel[0] = byte(sum.r / count / alpha);
        pixel[1] = byte(sum.g / count / alpha);
        pixel[2] = byte(sum.b / count / alpha);
      }
      pixel[3] = byte(alpha);
    }
  }
  return rgba;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

void writePng(const std::filesystem::path& path, int size, const std::vector<std::uint8_t>& rgba) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) throw EFCreateError(path.string(), error.value());

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw EFCreateError(path.string(), errno);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const bool written =
      png_image_write_to_stdio(&image, file.get(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  // A full disk shows only when the buffered bytes are flushed at the close.
  if (!written || std::fclose(file.release()) != 0) throw EWriteError();
}

}  // namespace
}  // namespace tarvello::dist

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarvello_draw_icon FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    for (int size : tarvello::dist::kSizes) {
      const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
      tarvello::dist::writePng(
          folder / dimensions / "apps" / (std::string(tarvello::dist::kIconName) + ".png"), size,
          tarvello::dist::render(size));
    }
  } catch (const tarvello::Exception& failure) {
    std::cerr << "tarvello_draw_icon: " << failure.message() << '\n';
    return 1;
  }
  return 0;
}
