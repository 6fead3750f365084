/*
 * Writes a PNG from a PngLayout into a vector through libpng, with a callback that appends each
 * written chunk. The header, optional palette and palette alphas go in first, then the rows. A
 * libpng error jumps back to the setjmp point, which frees the write structures and throws.
 */
#include "support/PngBuilder.h"

#include <png.h>

#include <stdexcept>

namespace tarvello::test {

namespace {

void append(png_structp png, png_bytep data, png_size_t count) {
  // The io pointer is the output vector registered with png_set_write_fn.
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> pngFile(const PngLayout& layout) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  // libpng's row pointer type is non-const, hence the cast.
  for (const auto& row : layout.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the test picture");
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), layout.bitDepth, layout.colorType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Bytes are taken in threes, and a leftover one or two are ignored, so 7 bytes give two entries.
  for (std::size_t i = 0; i + 2 < layout.palette.size(); i += 3) {
    palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!layout.transparency.empty()) {
    png_set_tRNS(png, info, layout.transparency.data(),
                 static_cast<int>(layout.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  // Must come after png_write_info, so that png_write_image writes every interlace pass from the
  // full rows.
  if (layout.interlaced) png_set_interlace_handling(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace tarvello::test
