/*
 * Checks each pixel's fourth byte, from offset 3, stopping at the first nonzero; spans under four
 * bytes give false.
 */
#include "codecs/ico/MaskBits.h"

namespace tarvello {

bool carriesAlpha(std::span<const std::uint8_t> bgraRows) {
  for (std::size_t at = 3; at < bgraRows.size(); at += 4) {
    if (bgraRows[at] != 0) return true;
  }
  return false;
}

}  // namespace tarvello
