// PNG streams written from red-green-blue-alpha pictures: icon entries and extracted images.
#pragma once

#include <cstdint>
#include <vector>

#include "image/Rgba.h"

namespace tarvello {

// Which library deflates a PNG stream's rows. Both write level 6 after the same row
// filters, so only the compressed data differs.
enum class PngDeflater {
  // zlib, in pieces of the rows on several threads at once: the bytes every icon, cursor
  // and converted file has always had, which scripts and digests rely on.
  Zlib,
  // libdeflate, the rows whole on the calling thread: a third to two thirds of zlib's
  // processor time for a stream about one per cent longer. For outputs whose bytes were
  // never promised, where a large image's compression is most of the run.
  Libdeflate,
};

// A complete PNG stream of the picture: 8-bit RGBA (colour type 6), not interlaced, with
// no time stamp or other chunk that could differ between runs, so the same picture and
// deflater always give the same bytes. A picture of no pixels, or whose pixel buffer does
// not match its size, fails with EInvalidGraphic "Bitmap image is not valid". With zlib a
// large picture is compressed on several threads at once; the bytes do not depend on how
// many.
std::vector<std::uint8_t> encodePng(const RgbaImage& image, PngDeflater deflater = PngDeflater::Zlib);

}  // namespace tarvello
