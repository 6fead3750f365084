// The 1-bit AND mask of icon images as an icon file stores it, read and packed one way
// wherever it is handled.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvello {

// Whether pixel i (0 to 7) of a byte of mask bits is set: the leftmost pixel is the high bit.
inline bool maskBitOf(std::uint8_t byte, std::uint64_t i) { return ((byte >> (7 - i)) & 1) != 0; }

// One row of an AND mask as stored: the leftmost pixel in the high bit of the first byte, a
// set bit for a pixel that lets what lies under it show (or inverts it, under a colour). A
// row the end of its file cuts short is clear past the bytes held, as the data reads as
// zeros there.
class MaskRow {
 public:
  explicit MaskRow(std::span<const std::uint8_t> held) : held_(held) {}
  bool set(std::uint64_t x) const {
    const std::uint64_t at = x >> 3;
    return at < held_.size() && maskBitOf(held_[static_cast<std::size_t>(at)], x & 7);
  }

 private:
  std::span<const std::uint8_t> held_;
};

// Marks pixel x masked in a row of mask bits laid out as MaskRow reads them.
inline void setMaskBit(std::uint8_t* row, std::uint64_t x) {
  row[static_cast<std::size_t>(x >> 3)] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
}

// Whether the 32-bit pixels of `bgraRows` set their fourth byte anywhere. Before alpha that
// byte was padding written as zero: an image that sets it carries alpha, and then its AND
// mask (often left all clear) says nothing of its transparency.
bool carriesAlpha(std::span<const std::uint8_t> bgraRows);

}  // namespace tarvello
