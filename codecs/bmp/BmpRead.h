// Reading bitmap files: the headers and colour table checked into a value before any
// storage is made, then the pixels decoded straight into RGBA.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/Limits.h"
#include "codecs/bmp/Bmp.h"
#include "image/Rgba.h"
#include "image/RowSource.h"
#include "io/Stream.h"

namespace tarvello {

// Everything the headers and the colour table of a bitmap file say, checked.
struct BmpConfig {
  // The header (a core header widened to an info header), the masks of bit fields, and
  // the first 256 entries of the colour table. biClrUsed is the number of entries the file
  // gives (2^bits when it says 0 at 8 bits or less), biSizeImage the pixel bytes the
  // picture has, capped to 32 bits.
  BITMAPINFO info;
  std::uint32_t headerSize = 0;  // as the file gives it
  // The alpha channel's mask, which headers of 56 bytes and more give after the colour
  // masks; 0 unless the pixels are bit fields of 16 or 32 bits.
  std::uint32_t alphaMask = 0;
  // The pixel bytes to read at the stream's position: the picture's, or what the file holds.
  std::uint64_t pixelBytes = 0;
};

// Reads the file header, info header, masks and colour table from the stream's position
// and leaves the stream at the first byte of the pixels. A file shorter than the headers
// or table it announces fails with EReadError; a file that is not a bitmap, or whose sides
// cannot be a picture, with EInvalidGraphic "Bitmap image is not valid"; a picture over
// caps.maxPixels with EInvalidGraphic naming its size and the limit. Nothing of the
// picture's size is allocated.
BmpConfig readBmpConfig(ReadStream& stream, const limits::Limits& caps);

// A whole bitmap file as RGBA, top row first: every variant readBmpConfig takes (core and
// info headers up to version 5; 1, 4, 8, 16, 24 and 32 bits; BI_RGB, BI_BITFIELDS, BI_RLE8
// and BI_RLE4; rows either way up; tables shorter than 2^bits, their missing entries
// black), colours exact and opaque unless alphaMask is given, whose alpha is then kept.
// Pixels the file does not hold, or run-length data never sets, are colour 0 (entry 0 of
// an indexed picture). Fails as readBmpConfig does; an empty file, a layout no picture
// has, or compression the reader does not know, with EInvalidGraphic "Bitmap image is not
// valid"; pixels whose own storage would be over the storage limits of caps with EOSError
// for ENOMEM; and RGBA pixels over them with EOutOfResources for ENOMEM, before any is made.
RgbaImage decodeBmp(std::span<const std::uint8_t> file, const limits::Limits& caps);

// The same picture's rows, top first, decoded from the file's bytes as they are asked for,
// so that only a few rows are held whatever the picture's size; rows the file does not
// hold, and rows run-length data never enters, come as one repeated row. Each row is what
// decodeBmp gives for it. Fails as readBmpConfig does, for a layout or compression
// decodeBmp refuses as it does, and for a side over limits::kMaxDimension with
// EInvalidGraphic naming its size and that limit. The file must outlive the rows.
std::unique_ptr<RowSource> bmpRows(std::span<const std::uint8_t> file, const limits::Limits& caps);

}  // namespace tarvello
