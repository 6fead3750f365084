#include "codecs/png/PngWrite.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <span>

#include "base/Errors.h"
#include "codecs/png/Png.h"
#include "codecs/png/PngRowWriter.h"
#include "codecs/png/PngRows.h"
#include "io/Stream.h"

namespace tarvello {

namespace {

// The picture's rows as the compressed stream holds them: each a filter byte, then the
// row's bytes filtered.
std::vector<std::uint8_t> filteredRows(const RgbaImage& image) {
  const std::size_t length = static_cast<std::size_t>(image.width) * png::kBytesPerPixel;
  std::vector<std::uint8_t> filtered((length + 1) * static_cast<std::size_t>(image.height));
  png::RowFilter filter(length);
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    filter.filter(image.rgba.data() + y * length, filtered.data() + y * (length + 1));
  }
  return filtered;
}

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// The zlib stream of the filtered rows in one piece by libdeflate, which keeps no state
// between calls and so cannot carry a dictionary from one piece into the next: splitting
// would lose the matches across each seam, and the images it is asked for are spread over
// the cores one whole image each instead.
std::vector<std::uint8_t> compressedWhole(const std::vector<std::uint8_t>& data) {
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(png::kLevel));
  if (!compressor) throw std::bad_alloc();
  // The bound allows for data that does not compress, several times what a picture
  // usually needs; left unfilled, the pages past what is written are never touched.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), data.size());
  const std::unique_ptr<std::uint8_t[]> stream =
      std::make_unique_for_overwrite<std::uint8_t[]>(bound);
  const std::size_t written =
      libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), stream.get(), bound);
  // The bound is the library's own promise, so a shortfall is storage it could not have.
  if (written == 0) throw std::bad_alloc();
  return std::vector<std::uint8_t>(stream.get(), stream.get() + written);
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbaImage& image, PngDeflater deflater) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * image.height * png::kBytesPerPixel) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  MemoryStream out;
  if (deflater == PngDeflater::Zlib) {
    // zlib's pieces are the row writer's, so a picture written whole and one written a
    // row at a time give the same bytes.
    PngRowWriter writer(image.width, image.height);
    const std::size_t length = static_cast<std::size_t>(image.width) * png::kBytesPerPixel;
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
      writer.addRow(image.rgba.data() + y * length);
    }
    writer.finish(out);
    return out.bytes();
  }
  const std::vector<std::uint8_t> idat = compressedWhole(filteredRows(image));
  out.writeExact(kPngSignature, sizeof kPngSignature);
  png::writeChunk(out, "IHDR", png::rgbaHeader(image.width, image.height));
  png::writeChunk(out, "IDAT", idat);
  png::writeChunk(out, "IEND", {});
  return out.bytes();
}

}  // namespace tarvello
