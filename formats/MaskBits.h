// The 1-bit AND mask of icon images, read one way wherever it is read: as an icon file
// stores it, and as the mask picture of a decoded icon.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/Gdi.h"

namespace tarvello {

// One row of an AND mask as stored: the leftmost pixel in the high bit of the first byte, a
// set bit for a pixel that lets what lies under it show (or inverts it, under a colour). A
// row the end of its file cuts short is clear past the bytes held, as the data reads as
// zeros there.
class MaskRow {
 public:
  explicit MaskRow(std::span<const std::uint8_t> held) : held_(held) {}
  // The row y of a 1-bit mask picture.
  static MaskRow of(const Surface& mask, int y);

  bool set(std::uint64_t x) const {
    const std::uint64_t at = x >> 3;
    return at < held_.size() && ((held_[static_cast<std::size_t>(at)] >> (7 - (x & 7))) & 1) != 0;
  }

 private:
  std::span<const std::uint8_t> held_;
};

// Which of the first masked.size() pixels of row y of an icon's mask picture are masked,
// one byte (1 or 0) a pixel. A 1-bit mask is taken by its bits; a mask of another depth
// masks where it is not black. No mask, a row it does not have and pixels past its width
// are all clear.
void readMaskRow(const Surface* mask, int y, std::vector<std::uint8_t>& masked);

}  // namespace tarvello
