#include "formats/PngWrite.h"

#include <png.h>

#include <cerrno>
#include <new>

#include "formats/FormatErrors.h"
#include "formats/PngStructs.h"
#include "graphics/Errors.h"

namespace tarvello {

namespace {

// libpng reports errors by longjmp, so the frames it can cross hold only plain data; the
// output buffer is owned by encodePng, which is never jumped over.

struct PngSink {
  std::vector<std::uint8_t>* bytes;
  bool outOfMemory = false;
};

void writeToSink(png_structp png, png_bytep data, png_size_t count) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // An exception may not pass through libpng's C frames: it becomes a libpng error.
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    sink->outOfMemory = true;
    png_error(png, "out of memory");
  }
}

void flushNothing(png_structp) {}

bool writeImage(png_structp png, png_infop info, const RgbaImage* image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width),
               static_cast<png_uint_32>(image->height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 7, not 9: on a 256 x 256 icon image it halves the time of level 9 for a stream
  // 1 to 2.5 per cent longer (a photograph, drawn art), and the PNG image is most of the
  // cost of making an icon.
  png_set_compression_level(png, 7);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(image->width) * 4;
  for (int y = 0; y < image->height; ++y) {
    png_write_row(png, image->rgba.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  pnglib::Structs<pnglib::Direction::Write> writer;
  if (!writer.png() || !writer.info()) throw EOutOfResources(ENOMEM);
  std::vector<std::uint8_t> bytes;
  PngSink sink{&bytes};
  png_set_write_fn(writer.png(), &sink, writeToSink, flushNothing);
  if (!writeImage(writer.png(), writer.info(), &image)) {
    if (sink.outOfMemory) throw std::bad_alloc();
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  return bytes;
}

}  // namespace tarvello
