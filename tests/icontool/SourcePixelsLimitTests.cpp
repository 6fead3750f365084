// The pixels a compressed source may hold for the size of its file: each kind at the edge
// of its limit, one row under it and one over, from small files of flat rows.
#include <gtest/gtest.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <webp/encode.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "base/Errors.h"
#include "base/Limits.h"
#include "icontool/Sources.h"
#include "support/PngBuilder.h"

namespace tarvello {
namespace {

enum class Kind { Png, Jpeg, WebP };

struct Edge {
  const char* name;
  Kind kind;
  int width;
  int height;
  int bitDepth;              // PNG grey samples: 1 or 16
  std::uint64_t fileBytes;   // the file padded to this many bytes; 0 leaves it as it is
  std::int64_t limit;        // the pixels the file may hold
  bool accepted;
};

void PrintTo(const Edge& e, std::ostream* out) { *out << e.name; }

void putNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A private ancillary chunk of zeros put before IEND, so the file is `total` bytes long.
void padPng(std::vector<std::uint8_t>& png, std::uint64_t total) {
  const std::size_t chunkOverhead = 12;
  ASSERT_GE(total, png.size() + chunkOverhead);
  const auto length = static_cast<std::uint32_t>(total - png.size() - chunkOverhead);
  std::vector<std::uint8_t> chunk;
  putNumber(chunk, length);
  const std::uint8_t name[4] = {'p', 'a', 'd', 'x'};
  chunk.insert(chunk.end(), name, name + 4);
  chunk.resize(chunk.size() + length, 0);
  const std::uint32_t crc = crc32::finish(
      crc32::update(crc32::kStart, std::span<const std::uint8_t>(chunk).subspan(4)));
  putNumber(chunk, crc);
  png.insert(png.end() - chunkOverhead, chunk.begin(), chunk.end());
}

std::vector<std::uint8_t> greyPng(int width, int height, int bitDepth) {
  test::PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colorType = 0;
  layout.bitDepth = bitDepth;
  layout.rows.assign(static_cast<std::size_t>(height),
                     std::vector<std::uint8_t>((static_cast<std::size_t>(width) * bitDepth + 7) / 8));
  return test::pngFile(layout);
}

[[noreturn]] void failEncode(j_common_ptr) { std::abort(); }

std::vector<std::uint8_t> greyJpeg(int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = failEncode;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 0x80);
  for (int y = 0; y < height; ++y) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

std::vector<std::uint8_t> flatWebP(int width, int height) {
  const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0x40);
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &encoded);
  std::vector<std::uint8_t> file(encoded, encoded + size);
  WebPFree(encoded);
  return file;
}

std::vector<std::uint8_t> fileOf(const Edge& e) {
  switch (e.kind) {
    case Kind::Png: {
      std::vector<std::uint8_t> png = greyPng(e.width, e.height, e.bitDepth);
      if (e.fileBytes != 0) padPng(png, e.fileBytes);
      return png;
    }
    case Kind::Jpeg:
      return greyJpeg(e.width, e.height);
    case Kind::WebP:
      return flatWebP(e.width, e.height);
  }
  return {};
}

int heightOf(const Art& art) {
  if (!art.streamed.empty()) return art.streamed.front().height;
  return art.pictures.empty() ? 0 : art.pictures.front().height;
}

constexpr std::int64_t kThreeMiB = std::int64_t{3} << 20;

// A file under a mebibyte is held to the floor, 4096 x 4096 pixels, with 16-bit PNG samples
// and pictures read whole counting twice; a larger one to 16 pixels a byte of it.
const Edge kEdges[] = {
    {"PngOneBitAtFloor", Kind::Png, 4096, 4096, 1, 0, 16777216, true},
    {"PngOneBitOverFloor", Kind::Png, 4096, 4097, 1, 0, 16777216, false},
    {"PngWideSamplesAtHalfFloor", Kind::Png, 4096, 2048, 16, 0, 8388608, true},
    {"PngWideSamplesOverHalfFloor", Kind::Png, 4096, 2049, 16, 0, 8388608, false},
    {"PngOfThreeMiBAtItsShare", Kind::Png, 8192, 6144, 1, kThreeMiB, 50331648, true},
    {"PngOfThreeMiBOverItsShare", Kind::Png, 8192, 6145, 1, kThreeMiB, 50331648, false},
    {"JpegAtHalfFloor", Kind::Jpeg, 4096, 2048, 8, 0, 8388608, true},
    {"JpegOverHalfFloor", Kind::Jpeg, 4096, 2049, 8, 0, 8388608, false},
    {"WebPAtHalfFloor", Kind::WebP, 2048, 4096, 8, 0, 8388608, true},
    {"WebPOverHalfFloor", Kind::WebP, 2049, 4096, 8, 0, 8388608, false},
};

class SourcePixelsLimit : public testing::TestWithParam<Edge> {};

TEST_P(SourcePixelsLimit, RefusesPastTheEdgeBeforeReadingPixels) {
  const Edge& e = GetParam();
  std::vector<std::uint8_t> file = fileOf(e);
  if (e.fileBytes != 0) {
    ASSERT_EQ(file.size(), e.fileBytes);
  } else {
    ASSERT_LT(file.size(), std::size_t{1} << 20) << "the fixture outgrew the floor's files";
  }
  const std::uint64_t bytes = file.size();
  const std::int64_t pixels = std::int64_t{e.width} * e.height;
  ASSERT_EQ(pixels <= e.limit, e.accepted) << "the row does not sit on the edge it names";
  const limits::Limits caps;

  if (e.accepted) {
    // make's path: a PNG is streamed, the others are read whole.
    const Art art = streamArt(std::move(file), caps);
    EXPECT_EQ(heightOf(art), e.height);
    return;
  }
  const std::string expected = "Image of " + std::to_string(e.width) + " x " +
                               std::to_string(e.height) + " pixels in " + std::to_string(bytes) +
                               " bytes is over the limit of " + std::to_string(e.limit) +
                               " pixels for a compressed source of its size";
  // Both the whole reading and the streamed one refuse it, with the same line.
  for (const bool streamed : {false, true}) {
    try {
      if (streamed) {
        streamArt(file, caps);
      } else {
        readArt(file, caps);
      }
      ADD_FAILURE() << "accepted " << (streamed ? "streamed" : "whole");
    } catch (const EInvalidGraphic& error) {
      EXPECT_EQ(error.message(), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourcePixelsLimit, testing::ValuesIn(kEdges),
                         [](const testing::TestParamInfo<Edge>& info) { return info.param.name; });

TEST(SourcePixelsAllowed, FloorUpToAMebibyteThenSixteenPixelsAByte) {
  struct Row {
    std::uint64_t bytes;
    int weight;
    std::int64_t allowed;
  };
  const Row rows[] = {
      {0, 1, 16777216},
      {388862, 1, 16777216},
      {(1 << 20) - 1, 1, 16777216},
      {1 << 20, 1, 16777216},
      {(1 << 20) + 1, 1, 16777232},
      {6000000, 2, 48000000},
      {130527, 2, 8388608},
      // A length no file has still gives a count, not an overflow.
      {~std::uint64_t{0}, 1, std::numeric_limits<std::int64_t>::max() / 16 * 16},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(limits::sourcePixelsAllowed(row.bytes, row.weight), row.allowed)
        << row.bytes << " bytes, weight " << row.weight;
  }
  EXPECT_EQ(limits::overSourcePixelsText(10000, 10000, 388862),
            "Image of 10000 x 10000 pixels in 388862 bytes is over the limit of 16777216 pixels "
            "for a compressed source of its size");
  EXPECT_EQ(limits::overSourcePixelsText(4096, 4096, 130527, 2),
            "Image of 4096 x 4096 pixels in 130527 bytes is over the limit of 8388608 pixels "
            "for a compressed source of its size");
}

}  // namespace
}  // namespace tarvello
