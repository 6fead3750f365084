/*
 * Packs and unpacks one channel of the classic icon runs. The reader checks every head byte
 * against both the data left and the values still wanted before writing. The packer leaves runs of
 * one or two values in a pending copy, which it flushes in pieces of at most 128 before each
 * repeat and once more at the end.
 */
#include "codecs/icns/IcnsRuns.h"

#include <algorithm>

#include "base/Errors.h"
#include "codecs/icns/Icns.h"

namespace tarvello {

namespace {

constexpr std::uint8_t kRepeatFlag = 0x80;
constexpr std::size_t kLongestCopy = 128;
constexpr std::size_t kShortestRepeat = 3;
constexpr std::size_t kLongestRepeat = 130;

}  // namespace

std::size_t unpackIcnsChannel(std::span<const std::uint8_t> data, std::size_t from,
                              std::size_t count, std::uint8_t* out, std::size_t stride) {
  std::size_t at = from;
  std::size_t filled = 0;
  while (filled < count) {
    if (at >= data.size()) throw EInvalidGraphic(kIcnsImageNotValid);
    const std::uint8_t head = data[at++];
    if (head & kRepeatFlag) {
      // A head byte from 0x80 repeats the next byte head minus 125 times, so 0x80 gives 3 and 0xFF
      // gives 130.
      const std::size_t length = std::size_t{head} - (kRepeatFlag - kShortestRepeat);
      if (at >= data.size() || length > count - filled) throw EInvalidGraphic(kIcnsImageNotValid);
      const std::uint8_t value = data[at++];
      for (std::size_t i = 0; i < length; ++i) out[(filled + i) * stride] = value;
      filled += length;
    } else {
      const std::size_t length = std::size_t{head} + 1;
      // Neither subtraction can wrap, because `at` is at most the data's size and `filled` is
      // below `count`; a copy of 5 with 3 bytes left fails here.
      if (length > data.size() - at || length > count - filled) {
        throw EInvalidGraphic(kIcnsImageNotValid);
      }
      for (std::size_t i = 0; i < length; ++i) out[(filled + i) * stride] = data[at + i];
      at += length;
      filled += length;
    }
  }
  return at;
}

void packIcnsChannel(const std::uint8_t* in, std::size_t count, std::size_t stride,
                     std::vector<std::uint8_t>& out, bool literalFirstRun) {
  auto value = [&](std::size_t i) { return in[i * stride]; };
  std::size_t copyFrom = 0;
  auto flushCopy = [&](std::size_t end) {
    while (copyFrom < end) {
      const std::size_t length = std::min(kLongestCopy, end - copyFrom);
      out.push_back(static_cast<std::uint8_t>(length - 1));
      for (std::size_t i = 0; i < length; ++i) out.push_back(value(copyFrom + i));
      copyFrom += length;
    }
  };
  std::size_t i = 0;
  while (i < count) {
    std::size_t run = 1;
    while (i + run < count && run < kLongestRepeat && value(i + run) == value(i)) ++run;
    // Runs of one or two values cost less left in the pending copy that starts at copyFrom.
    if (run < kShortestRepeat) {
      i += run;
      continue;
    }
    flushCopy(i);
    std::size_t start = i;
    std::size_t length = run;
    if (literalFirstRun) {
      literalFirstRun = false;
      // A repeat of two cannot be written, so a run of three is copied whole; a run of 4 becomes a
      // copy of 1 and a repeat of 3.
      const std::size_t copied = run == kShortestRepeat ? run : 1;
      out.push_back(static_cast<std::uint8_t>(copied - 1));
      for (std::size_t k = 0; k < copied; ++k) out.push_back(value(i + k));
      start += copied;
      length -= copied;
    }
    if (length > 0) {
      out.push_back(static_cast<std::uint8_t>(length + (kRepeatFlag - kShortestRepeat)));
      out.push_back(value(start));
    }
    i += run;
    copyFrom = i;
  }
  flushCopy(count);
}

}  // namespace tarvello
