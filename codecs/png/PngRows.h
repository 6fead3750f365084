// What every PNG stream this program writes is made of: rows filtered one at a time, zlib
// pieces of them compressed side by side, and chunks. Shared by the whole-picture encoder
// and the row writer, which must give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "io/Stream.h"

namespace tarvello::png {

inline constexpr std::size_t kBytesPerPixel = 4;

// Level 6, zlib's own default: on a 256 x 256 icon image it takes three quarters of the
// time of level 7 and a third of level 9's, for a stream 0.4 to 1.3 per cent longer than
// level 7's (a photograph, 40 drawn icons), and the PNG image is most of the cost of
// making an icon after reading its source.
inline constexpr int kLevel = 6;

// The zlib stream's header: deflate with a 32 KiB window, and the level named as zlib
// itself names it (level 6 is its default, 2 of 0 to 3), with check bits that make the
// two bytes a multiple of 31.
inline constexpr std::uint8_t kStreamMethod = 0x78;
inline constexpr std::uint8_t kLevelFlag = kLevel < 2 ? 0 : kLevel < 6 ? 1 : kLevel == 6 ? 2 : 3;
inline constexpr std::uint8_t kStreamFlags = static_cast<std::uint8_t>(
    kLevelFlag << 6 | (31 - (kStreamMethod << 8 | kLevelFlag << 6) % 31));
static_assert((kStreamMethod << 8 | kStreamFlags) % 31 == 0);

// The filtered rows are compressed in pieces of about this many bytes, each on a thread
// of its own, with the 32 KiB before it as its dictionary, so a piece finds the same
// matches it would in one long stream. The pieces depend only on the picture's size,
// never on the machine, so the same picture always gives the same bytes.
inline constexpr std::uint64_t kPieceBytes = std::uint64_t{64} << 10;
inline constexpr std::uint64_t kWindowBytes = std::uint64_t{32} << 10;

// Each row is filtered by the filter that leaves it the smallest sum of bytes read as
// signed values, the usual rule for pictures of many colours: small differences make
// long runs of small numbers, which compress best. A tie goes to the simpler filter.
class RowFilter {
 public:
  // Rows of `length` bytes of 8-bit RGBA.
  explicit RowFilter(std::size_t length);

  // Writes the filter byte and the filtered row to out[0 .. length]; the row becomes the
  // one above the next.
  void filter(const std::uint8_t* row, std::uint8_t* out);

 private:
  std::size_t length_;
  std::vector<std::uint8_t> above_;
  std::array<std::vector<std::uint8_t>, 5> tried_;
  // Whether the last row repeated the one above it, and what it was filtered to then.
  bool steady_ = false;
  std::vector<std::uint8_t> steadyRow_;
};

// Raw deflate data of `piece` after `window` as its dictionary, at kLevel: a piece that is
// not the last ends on a byte boundary with the stream left open, so pieces join.
std::vector<std::uint8_t> deflatePiece(std::span<const std::uint8_t> window,
                                       std::span<const std::uint8_t> piece, bool last);

// The IHDR data of an 8-bit RGBA picture, not interlaced.
std::vector<std::uint8_t> rgbaHeader(int width, int height);

// One chunk: its length, type, data and the CRC-32 of type and data.
void writeChunk(WriteStream& out, const char (&type)[5], std::span<const std::uint8_t> data);

}  // namespace tarvello::png
