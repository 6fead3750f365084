/*
 * Makes test inputs in memory from a pixel function: a 24-bit bitmap file and a one-image icon
 * file, plus RGBA art drawn from a formula.
 */
#include "support/Pictures.h"

#include <algorithm>
#include <cmath>

#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"

namespace tarvello::test {

std::vector<std::uint8_t> bitmapFile24(int width, int height, const PixelFunction& pixel) {
  // Rows pad to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
  const std::size_t stride = static_cast<std::size_t>((width * 24 + 31) / 32) * 4;
  std::vector<std::uint8_t> rows;
  // The file stores the bottom row first, so y counts down while the pixel function keeps y = 0 at
  // the top.
  for (int y = height - 1; y >= 0; --y) {
    std::size_t start = rows.size();
    for (int x = 0; x < width; ++x) {
      Argb c = pixel(x, y);
      // Writes blue, green, then red from the low bytes of 0xAARRGGBB; alpha is dropped.
      rows.insert(rows.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c >> 16)});
    }
    rows.resize(start + stride, 0);
  }
  return BmpBuilder()
      .width(width)
      .height(height)
      .bits(24)
      .sizeImage(static_cast<std::uint32_t>(rows.size()))
      .resolution(2835, 2835)
      .pixels(std::move(rows))
      .build();
}

std::vector<std::uint8_t> iconFile32(int width, int height, const PixelFunction& pixel,
                                     const std::function<bool(int x, int y)>& transparent) {
  DibImage image(width, height, 32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixel(x, y, pixel(x, y));
      // The colour is set first, then the mask bit wherever `transparent` says so.
      if (transparent(x, y)) image.transparent(x, y);
    }
  }
  return IcoBuilder().image(image).build();
}

RgbaImage drawnArt(int side) {
  RgbaImage image{side, side, {}};
  const double centre = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / centre;
      // Alpha is full out to 0.775 of the radius and falls to zero at 0.9; at 0.85 it is 102.
      const double a = std::clamp((0.9 - d) * 8.0, 0.0, 1.0);
      image.rgba.insert(
          image.rgba.end(),
          {static_cast<std::uint8_t>(x * 255 / side), static_cast<std::uint8_t>(y * 255 / side),
           static_cast<std::uint8_t>((x + y) % 64 * 4), static_cast<std::uint8_t>(a * 255)});
    }
  }
  return image;
}

}  // namespace tarvello::test
