// The PNG format's vocabulary, and PNG streams decoded into red-green-blue-alpha pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "image/Rgba.h"
#include "image/RowSource.h"

namespace tarvello {

// Eight bytes that open every PNG stream.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG's numbers, most significant byte first: the four at `bytes`.
inline std::uint32_t pngNumber(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Whether `data` begins with the PNG signature.
bool hasPngSignature(std::span<const std::uint8_t> data);

// The colour type of 8-bit red, green, blue and alpha samples, the one icons are made of.
inline constexpr int kPngColorRgba = 6;

// The fields of a stream's header chunk (IHDR) that say what its pixels are, as stored.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
};

// Samples in a pixel of a colour type: 1 for grey or a palette index, 2 for grey and
// alpha, 3 for RGB, 4 for RGBA; 0 for a type PNG does not have.
int pngChannels(int colorType);

// The header of a PNG stream: the signature, then as the first chunk a whole IHDR chunk
// (its length of 13, its name, the fields and the checksum after them). Nothing when the
// stream does not start so. Neither the fields nor the checksum are weighed here.
std::optional<PngHeader> readPngHeader(std::span<const std::uint8_t> stream);

// Decodes a PNG stream of `length` bytes whose first bytes are `present` (a stream cut
// short by the end of its file reads as zeros past what is present), brought to width x
// height by the nearest-pixel pick of StretchBlt (0 0: its own size). Only the rows that
// size shows are kept. Every colour type and depth comes out as 8-bit RGBA. A malformed stream
// fails with EInvalidGraphic "Icon image is not valid"; one larger than caps.maxPngSide on a
// side or than caps.maxPixels fails with EInvalidGraphic naming its size and the limit; a size
// that cannot be stored under caps with EOutOfResources.
RgbaImage decodePng(std::span<const std::uint8_t> present, std::uint64_t length,
                    const limits::Limits& caps, int width = 0, int height = 0);

// An interlaced stream has its first row only after its last pass, so it is read whole
// before its rows are handed out; more pixels than this (16 MiB of RGBA) are refused.
inline constexpr std::int64_t kMaxInterlacedPngPixels = std::int64_t{1} << 22;

// "Interlaced PNG picture of 4096 x 4096 pixels is over the limit of 4194304 pixels read
// whole".
std::string interlacedPngTooLargeText(std::int64_t width, std::int64_t height);

// The rows of a PNG stream at its own size, top first, as decodePng gives them, read as
// they are asked for: a stream that is not interlaced is never held whole. Fails as
// decodePng does (a stream damaged past its header when the row is read), and for an
// interlaced stream over kMaxInterlacedPngPixels with EInvalidGraphic
// interlacedPngTooLargeText. The bytes must outlive the rows.
std::unique_ptr<RowSource> pngRows(std::span<const std::uint8_t> present, std::uint64_t length,
                                   const limits::Limits& caps);

}  // namespace tarvello
