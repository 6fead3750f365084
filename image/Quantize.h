// An adaptive palette for a picture: the few colours that represent its pixels best, for
// writing it at a small number of bits per pixel without dithering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "base/LargeBuffer.h"
#include "image/Color.h"

namespace tarvello {

// Indexed by the keys a histogram gives: each colour's position in a palette. Past a few
// thousand colours it spans megabytes, so it is taken in huge pages.
using PaletteMap = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

// The colours of a set of pixels, counted for the palette search; the alpha byte is ignored.
// Up to a few thousand distinct colours each is counted on its own, so a picture of few
// colours keeps them exactly. Past that the search only needs the colours summed over
// 8 x 8 x 8 cubes of the colour space, so counting drops to those cubes: a pixel then
// costs one update of a table that stays in cache, however many colours there are.
class ColorHistogram {
 public:
  ColorHistogram();

  // Counts one pixel of `color` (or `weight` pixels of it: a row that several rows of a
  // picture share is counted once for them all) and returns the key under which
  // mapToPalette files its palette position. A colour keeps its key until counting drops to cubes
  // and may get a second one after; both lead to the same palette position. Inline: a picture calls
  // this once a pixel.
  std::uint32_t add(Argb color, std::uint64_t weight = 1) {
    color &= 0x00FFFFFF;
    if (byCube_) return addToCube(color, cubes_.data(), weight);
    if (hasLast_ && color == lastColor_) {
      colors_[lastKey_].count += weight;
      return lastKey_;
    }
    return addColor(color, weight);
  }

  // Counts `count` pixels in order and writes each one's key to `keys`, as add() one by
  // one would: a whole row asks once a row, not once a pixel, how it is being counted.
  // With a weight, as if the row came that many times one after the other.
  void addRow(const Argb* colors, std::size_t count, std::uint32_t* keys, std::uint64_t weight = 1);

  // The key that add() gives `color` now, for a colour already counted (its alpha byte
  // ignored): the same palette position as any key it had before, so a writer can ask again
  // in a second pass over the pixels instead of keeping every pixel's key. Safe to call from
  // several threads while nothing is added.
  std::uint32_t keyOf(Argb color) const {
    color &= 0x00FFFFFF;
    if (!byCube_) return slots_[slotOf(color)].position;
    const std::uint32_t place = placeOf(color);
    return cubes_[(place >> kCubeShift) & kCubeMask].firstKey + (place & kInCubeMask);
  }

 private:
  friend std::vector<Argb> choosePalette(const ColorHistogram&, std::size_t, std::span<const Argb>);
  friend PaletteMap mapToPalette(const ColorHistogram&, std::span<const Argb>);

  // Up to this many distinct colours are counted one by one.
  static constexpr std::size_t kMaxExactColors = 4096;
  static constexpr int kCubeBits = 5;
  static constexpr int kInCubeBits = 8 - kCubeBits;

  struct ColorCount {
    Argb color = 0;
    std::uint64_t count = 0;
  };
  struct Slot {
    // The colour with kOccupied set, 0 when the slot is free: kept here rather than read
    // through colors_, so a lookup touches one place.
    std::uint32_t key = 0;
    std::uint32_t position = 0;
  };
  struct CubeSum {
    std::uint64_t count = 0;
    std::array<std::uint64_t, 3> sum{};
    // The key of the cube's first colour: its block follows the blocks of the cubes that
    // had a pixel before it. Set with the cube's first pixel.
    std::uint32_t firstKey = 0;
    // A bit for each eighth of the cube (4 x 4 x 4 colours) that has a pixel: the palette
    // is looked up for those colours only.
    std::uint8_t parts = 0;
  };

  // Where a colour lies, packed so that one lookup per channel gives it all: its place
  // inside its cube (the low kInCubeBits of each channel, red highest) in the low bits, its
  // cube (the top kCubeBits of each channel) above, and the eighth of the cube it lies in
  // (the next bit of each channel) at the top. Keys of colours counted by cube follow the
  // keys of those counted one by one: a block for each cube seen, in the order seen,
  // holding every colour of the cube, so the map of keys is as large as the part of the
  // colour space the picture uses.
  static constexpr int kCubeShift = 3 * kInCubeBits;
  static constexpr int kPartShift = kCubeShift + 3 * kCubeBits;
  static constexpr std::uint32_t kInCubeMask = (1u << kCubeShift) - 1;
  static constexpr std::uint32_t kCubeMask = (1u << (3 * kCubeBits)) - 1;
  static const std::array<std::array<std::uint32_t, 256>, 3> kPlace;
  static std::uint32_t placeOf(Argb color) {
    return kPlace[0][(color >> 16) & 0xFF] | kPlace[1][(color >> 8) & 0xFF] |
           kPlace[2][color & 0xFF];
  }

  // add() once counting is by cube, into `cubes` (cubes_, held by the caller so a row's
  // loop keeps it in a register); the alpha byte of `color` is ignored.
  std::uint32_t addToCube(Argb color, CubeSum* cubes, std::uint64_t weight = 1) {
    const Argb r = (color >> 16) & 0xFF;
    const Argb g = (color >> 8) & 0xFF;
    const Argb b = color & 0xFF;
    const std::uint32_t place = kPlace[0][r] | kPlace[1][g] | kPlace[2][b];
    const std::size_t index = (place >> kCubeShift) & kCubeMask;
    CubeSum& cube = cubes[index];
    if (cube.count == 0) openCube(cube, index);
    cube.count += weight;
    cube.parts |= static_cast<std::uint8_t>(1u << (place >> kPartShift));
    cube.sum[0] += r * weight;
    cube.sum[1] += g * weight;
    cube.sum[2] += b * weight;
    return cube.firstKey + (place & kInCubeMask);
  }
  std::uint32_t addColor(Argb color, std::uint64_t weight);
  std::size_t slotOf(Argb color) const;
  void grow();
  void switchToCubes();
  // Out of line: it runs once a cube, and kept inline it crowds the loop over a row.
  [[gnu::noinline]] void openCube(CubeSum& cube, std::size_t index);

  // Counting per colour: the distinct colours in the order they were first added, and an
  // open-addressing index over them.
  std::vector<ColorCount> colors_;
  std::vector<Slot> slots_;
  // The last colour added and its key: drawn pictures repeat a colour along a row.
  Argb lastColor_ = 0;
  std::uint32_t lastKey_ = 0;
  bool hasLast_ = false;

  // Counting per cube, once there are too many colours: the sums of every cube, and the
  // cubes in the order their first pixel came.
  bool byCube_ = false;
  std::vector<CubeSum, LargeAllocator<CubeSum>> cubes_;
  std::vector<std::uint16_t> cubeOrder_;
};

// At most `maxColors` (up to 256) colours (0x00RRGGBB) for the histogram's pixels, every
// `required` colour among them. When the distinct colours and the required ones number `maxColors`
// or fewer, the palette is exactly those colours; otherwise a variance-splitting median
// cut refined by k-means chooses the colours that lower the squared error most.
std::vector<Argb> choosePalette(const ColorHistogram& histogram, std::size_t maxColors,
                                std::span<const Argb> required = {});

// A palette's red, green and blue unpacked once, for placing many colours: the one search
// for the palette colour nearest to a colour.
struct UnpackedPalette {
  std::vector<int> red, green, blue;

  UnpackedPalette() = default;
  explicit UnpackedPalette(std::span<const Argb> palette);

  int distance2(std::size_t i, int r, int g, int b) const {
    return (red[i] - r) * (red[i] - r) + (green[i] - g) * (green[i] - g) +
           (blue[i] - b) * (blue[i] - b);
  }
  // The position of the colour nearest to red r, green g and blue b in red-green-blue
  // distance; the first of equally near ones, and 0 for a palette without colours.
  std::size_t nearest(int r, int g, int b) const {
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < red.size(); ++i) {
      const int d = distance2(i, r, g, b);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  }
  // The same for the red, green and blue of `color`; its alpha byte plays no part.
  std::size_t nearest(Argb color) const {
    return nearest(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                   static_cast<int>(color & 0xFF));
  }
};

// The position of the palette colour nearest to `color`, as UnpackedPalette finds it, for
// a single colour. The palette must not be empty.
std::size_t nearestIndex(std::span<const Argb> palette, Argb color);

// Indexed by the keys the histogram's add() returned: the position of the colour's nearest
// palette colour, as nearestIndex gives it. The palette holds 1 to 256 colours.
PaletteMap mapToPalette(const ColorHistogram& histogram, std::span<const Argb> palette);

}  // namespace tarvello
