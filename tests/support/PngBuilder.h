// PNG files of any colour type, depth and interlacing, written by libpng for tests that
// need sources the program's own writer never makes.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvello::test {

struct PngLayout {
  int width = 1;
  int height = 1;
  int colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey-alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  // Rows top first, packed as the format stores them (no filter byte); 16-bit samples
  // big-endian.
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint8_t> palette;       // red, green, blue per entry
  std::vector<std::uint8_t> transparency;  // tRNS: palette alphas
};

std::vector<std::uint8_t> pngFile(const PngLayout& layout);

}  // namespace tarvello::test
