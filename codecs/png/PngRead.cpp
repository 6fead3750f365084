#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>

#include "base/Crc32.h"
#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/png/Png.h"
#include "codecs/png/PngStructs.h"
#include "image/Sampling.h"

namespace tarvello {

namespace {

// libpng reports errors by longjmp. Every function below that calls into libpng, and
// every callback libpng calls, holds only plain data: a longjmp skips destructors, so
// no frame it crosses or lands in may own anything. The owning objects live in
// decodePng, which is never jumped over.

constexpr std::uint64_t kMaxDeflateRatio = 1032;

struct PngSource {
  const std::uint8_t* data;
  std::size_t present;
  std::uint64_t length;
  std::uint64_t position;
  // The chunk being read: where its data starts, the length its header gives, and whether
  // its running past the end of the file has been weighed.
  std::uint64_t chunkData = 0;
  std::uint32_t chunkLength = 0;
  bool chunkWeighed = false;
};

// A chunk's name as libpng reports it: its four letters, first letter highest.
constexpr png_uint_32 kIdat = 0x49444154;

// Whether a pixel-data chunk whose data runs past the end of the file can still end in a
// sound picture. Its checksum then lies past the end too and reads as zero; a wrong
// checksum on pixel data is fatal, so the chunk passes only when its bytes, zeros
// included, sum to exactly that.
bool pixelChunkCanEnd(const PngSource& source) {
  const std::uint64_t end = source.chunkData + source.chunkLength;
  if (end + 4 > source.length) return false;
  static const std::uint8_t kName[] = {'I', 'D', 'A', 'T'};
  std::uint32_t state = crc32::update(crc32::kStart, kName);
  const std::uint64_t presentEnd = std::max<std::uint64_t>(source.chunkData, source.present);
  if (source.chunkData < source.present) {
    state =
        crc32::update(state, {source.data + source.chunkData, source.present - source.chunkData});
  }
  state = crc32::updateZeros(state, end - presentEnd);
  return crc32::finish(state) == 0;
}

void readFromSource(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->length - source->position) png_error(png, "image data ends early");
  const png_uint_32 where = png_get_io_state(png) & PNG_IO_MASK_LOC;
  // Past the end of the file the data reads as zeros, and zeros name no chunk: once a
  // chunk's data runs past the end, the next chunk header comes from the zeros and the read
  // must fail. Only the pixel data can end the picture inside such a chunk. The outcome is
  // settled here, rather than after libpng has read and checksummed the rest of a chunk
  // that can claim two gigabytes.
  if (where == PNG_IO_CHUNK_DATA && source->position + count > source->present &&
      !source->chunkWeighed) {
    source->chunkWeighed = true;
    if (png_get_io_chunk_type(png) != kIdat || !pixelChunkCanEnd(*source)) {
      png_error(png, "chunk runs past the end of the file");
    }
  }
  std::size_t copied = 0;
  if (source->position < source->present) {
    copied = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, source->present - source->position));
    std::memcpy(out, source->data + source->position, copied);
  }
  // Image data that runs past the end of its file reads as zeros.
  std::memset(out + copied, 0, count - copied);
  source->position += count;
  if (where == PNG_IO_CHUNK_HDR && count == 8) {
    source->chunkData = source->position;
    source->chunkLength = png_get_uint_32(out);
    source->chunkWeighed = false;
  }
}

// The header as libpng reads it, which checks its checksum and its fields first.
bool readHeader(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->bitDepth = png_get_bit_depth(png, info);
  header->colorType = png_get_color_type(png, info);
  header->interlace = png_get_interlace_type(png, info);
  return true;
}

// Asks libpng for 8-bit red, green, blue and alpha whatever the stream stores: palettes
// and grey expanded, 16-bit samples cut to their high byte, an opaque alpha added where
// the stream has none (transparency chunks become alpha).
bool requestRgba(png_structp png, png_infop info, png_size_t* rowBytes, int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

// Reads every row of every pass, row y into rows[y]. An interlaced row is built up over the
// passes in its own buffer; rows that are not kept may all share one.
bool readRows(png_structp png, png_bytepp rows, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows[y], nullptr);
  }
  // The chunks after the pixels carry nothing a picture needs, so they are not read.
  return true;
}

// Sets libpng to read from `source`, reads the header and checks it against caps, as every
// reader of PNG streams here does before anything of the picture's size is made.
PngHeader startReading(png_structp png, png_infop info, PngSource* source,
                       const limits::Limits& caps) {
  png_set_read_fn(png, source, readFromSource);
  // Sides are weighed here against our own caps once the header is read, so that a side
  // over them fails as over the limit rather than as a broken stream; libpng's own check
  // is left only the format's bound.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Text, colour profiles and the like play no part in the picture. libpng would allocate
  // and clear a buffer of whatever length such a chunk claims (a 300-byte file can claim
  // a gigabyte) before finding the bytes missing, so they are passed over unread.
  static const png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                              static_cast<int>(sizeof kIgnoredChunks / 5));

  PngHeader header{};
  if (!readHeader(png, info, &header)) throw EInvalidGraphic(kIconImageNotValid);
  const png_uint_32 ownWidth = header.width;
  const png_uint_32 ownHeight = header.height;
  if (ownWidth == 0 || ownHeight == 0) throw EInvalidGraphic(kIconImageNotValid);
  if (ownWidth > caps.maxPngSide || ownHeight > caps.maxPngSide) {
    throw EInvalidGraphic(limits::overSideLimitText(ownWidth, ownHeight, caps.maxPngSide));
  }
  if (!caps.pixelsAllowed(ownWidth, ownHeight)) {
    throw EInvalidGraphic(caps.overPixelLimitText(ownWidth, ownHeight));
  }
  // Deflate packs at most about 1032 bytes into one, so a stream far shorter than its
  // pixels' packed size cannot hold them: refusing it here saves making storage for a
  // picture that a small damaged file only claims to have.
  const std::uint64_t packedRow =
      (std::uint64_t{ownWidth} *
           static_cast<std::uint64_t>(pngChannels(header.colorType) * header.bitDepth) +
       7) /
          8 +
      1;
  if (packedRow * ownHeight > kMaxDeflateRatio * source->present) {
    throw EInvalidGraphic(kIconImageNotValid);
  }
  return header;
}

// Reads the next row of a stream that is not interlaced into `row`.
bool readNextRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

// A PNG stream's rows, top first, as 8-bit RGBA. A stream that is not interlaced is read a
// row at a time as rows are asked for; an interlaced one only has its first row after its
// last pass, so it is read whole first.
class PngRowSource final : public RowSource {
 public:
  PngRowSource(std::span<const std::uint8_t> present, std::uint64_t length,
               const limits::Limits& caps)
      : source_{present.data(), present.size(), length, 0} {
    png_structp png = structs_.png();
    png_infop info = structs_.info();
    if (!png || !info) throw EOutOfResources(ENOMEM);
    const PngHeader header = startReading(png, info, &source_, caps);
    width_ = static_cast<int>(header.width);
    height_ = static_cast<int>(header.height);
    png_size_t rowBytes = 0;
    int passes = 0;
    if (!requestRgba(png, info, &rowBytes, &passes)) throw EInvalidGraphic(kIconImageNotValid);
    if (rowBytes != static_cast<std::size_t>(width_) * 4) {
      throw EInvalidGraphic(kIconImageNotValid);
    }
    if (passes == 1) return;
    if (std::int64_t{width_} * height_ > kMaxInterlacedPngPixels) {
      throw EInvalidGraphic(interlacedPngTooLargeText(width_, height_));
    }
    held_.resize(rowBytes * static_cast<std::size_t>(height_));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height_));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = held_.data() + y * rowBytes;
    if (!readRows(png, rows.data(), static_cast<png_uint_32>(height_), passes)) {
      throw EInvalidGraphic(kIconImageNotValid);
    }
  }

  int width() const override { return width_; }
  int height() const override { return height_; }

  int next(std::uint8_t* row) override {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    if (!held_.empty()) {
      std::memcpy(row, held_.data() + static_cast<std::size_t>(y_++) * rowBytes, rowBytes);
    } else if (!readNextRow(structs_.png(), row)) {
      throw EInvalidGraphic(kIconImageNotValid);
    }
    return 1;
  }

 private:
  pnglib::Structs<pnglib::Direction::Read> structs_;
  PngSource source_;
  int width_ = 0;
  int height_ = 0;
  int y_ = 0;
  std::vector<std::uint8_t> held_;  // an interlaced picture, read whole
};

}  // namespace

bool hasPngSignature(std::span<const std::uint8_t> data) {
  return data.size() >= sizeof kPngSignature &&
         std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
}

int pngChannels(int colorType) {
  switch (colorType) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

std::optional<PngHeader> readPngHeader(std::span<const std::uint8_t> stream) {
  // Signature, chunk length and name, 13 bytes of fields, checksum.
  constexpr std::size_t kHeaderChunkEnd = sizeof kPngSignature + 8 + 13 + 4;
  constexpr std::uint32_t kFieldBytes = 13;
  static const std::uint8_t kName[] = {'I', 'H', 'D', 'R'};
  if (stream.size() < kHeaderChunkEnd || !hasPngSignature(stream) ||
      pngNumber(stream.data() + 8) != kFieldBytes ||
      !std::equal(std::begin(kName), std::end(kName), stream.begin() + 12)) {
    return std::nullopt;
  }
  PngHeader header;
  header.width = pngNumber(stream.data() + 16);
  header.height = pngNumber(stream.data() + 20);
  header.bitDepth = stream[24];
  header.colorType = stream[25];
  header.interlace = stream[28];
  return header;
}

std::string interlacedPngTooLargeText(std::int64_t width, std::int64_t height) {
  return "Interlaced PNG picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is over the limit of " + std::to_string(kMaxInterlacedPngPixels) +
         " pixels read whole";
}

std::unique_ptr<RowSource> pngRows(std::span<const std::uint8_t> present, std::uint64_t length,
                                   const limits::Limits& caps) {
  return std::make_unique<PngRowSource>(present, length, caps);
}

RgbaImage decodePng(std::span<const std::uint8_t> present, std::uint64_t length,
                    const limits::Limits& caps, int width, int height) {
  pnglib::Structs<pnglib::Direction::Read> reader;
  if (!reader.png() || !reader.info()) throw EOutOfResources(ENOMEM);
  png_structp png = reader.png();
  png_infop info = reader.info();

  PngSource source{present.data(), present.size(), length, 0};
  const PngHeader header = startReading(png, info, &source, caps);
  const png_uint_32 ownWidth = header.width;
  const png_uint_32 ownHeight = header.height;
  if (!caps.storageAllowed(ownWidth, ownHeight, 32)) throw EInvalidGraphic(kIconImageNotValid);
  if (width == 0 && height == 0) {
    width = static_cast<int>(ownWidth);
    height = static_cast<int>(ownHeight);
  }
  if (width <= 0 || height <= 0 || !caps.storageAllowed(width, height, 32)) {
    throw EOutOfResources(ENOMEM);
  }

  png_size_t rowBytes = 0;
  int passes = 0;
  if (!requestRgba(png, info, &rowBytes, &passes)) throw EInvalidGraphic(kIconImageNotValid);
  const std::size_t ownStride = static_cast<std::size_t>(ownWidth) * 4;
  if (rowBytes != ownStride) throw EInvalidGraphic(kIconImageNotValid);

  RgbaImage image;
  image.width = width;
  image.height = height;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  image.rgba.resize(stride * static_cast<std::size_t>(height));

  // At its own size the picture is read straight into its storage.
  if (width == static_cast<int>(ownWidth) && height == static_cast<int>(ownHeight)) {
    std::vector<png_bytep> rows(ownHeight);
    for (png_uint_32 y = 0; y < ownHeight; ++y) rows[y] = image.rgba.data() + y * stride;
    if (!readRows(png, rows.data(), ownHeight, passes)) throw EInvalidGraphic(kIconImageNotValid);
    return image;
  }

  // Only the rows the result shows are kept, each whole, for an interlaced row is only
  // complete after the last pass; the others are read through one shared row. Row y and
  // column x of the result are own row y * ownHeight / height and column x * ownWidth /
  // width: the nearest-pixel pick of StretchBlt, so the result is what stretching the
  // whole picture would give, at a cost of the rows kept rather than of the picture.
  std::vector<std::uint8_t> unkept(ownStride);
  std::vector<std::vector<std::uint8_t>> kept;
  std::vector<png_bytep> rows(ownHeight, unkept.data());
  std::vector<std::size_t> keptRowOf(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto own = static_cast<std::size_t>(nearestSource(y, ownHeight, height));
    if (rows[own] == unkept.data()) {
      kept.emplace_back(ownStride);
      rows[own] = kept.back().data();
    }
    keptRowOf[static_cast<std::size_t>(y)] = kept.size() - 1;
  }
  if (!readRows(png, rows.data(), ownHeight, passes)) throw EInvalidGraphic(kIconImageNotValid);

  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = kept[keptRowOf[static_cast<std::size_t>(y)]].data();
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const auto own = static_cast<std::size_t>(nearestSource(x, ownWidth, width));
      std::memcpy(out + static_cast<std::size_t>(x) * 4, in + own * 4, 4);
    }
  }
  return image;
}

}  // namespace tarvello
