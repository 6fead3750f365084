// PNG streams written a row at a time: the same bytes as the whole-picture writer for
// every shape of picture, including ones whose rows span many compressed pieces, and a
// clean refusal of rows that do not make the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "codecs/png/Png.h"
#include "codecs/png/PngRowWriter.h"
#include "codecs/png/PngRows.h"
#include "codecs/png/PngWrite.h"
#include "io/Stream.h"

namespace tarvello {
namespace {

enum class Fill { Noise, Gradient, Bands };

struct Shape {
  const char* name;
  int width;
  int height;
  Fill fill;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

// Noise defeats every filter and the compressor alike, so pieces come out long; a
// gradient is what the Paeth and average filters win on; bands repeat whole rows.
RgbaImage picture(const Shape& shape) {
  RgbaImage image{shape.width, shape.height, {}};
  image.rgba.resize(static_cast<std::size_t>(shape.width) * shape.height * 4);
  std::uint32_t state = 12345;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      std::uint8_t* pixel = image.rgba.data() + (static_cast<std::size_t>(y) * shape.width + x) * 4;
      for (int c = 0; c < 4; ++c) {
        state = state * 1103515245 + 12345;
        switch (shape.fill) {
          case Fill::Noise:
            pixel[c] = static_cast<std::uint8_t>(state >> 16);
            break;
          case Fill::Gradient:
            pixel[c] = static_cast<std::uint8_t>(x * (c + 1) + y * (3 - c));
            break;
          case Fill::Bands:
            pixel[c] = static_cast<std::uint8_t>((y / 7) * 40 + c * 60 + (x % 3));
            break;
        }
      }
    }
  }
  return image;
}

std::vector<std::uint8_t> writtenRowByRow(const RgbaImage& image) {
  PngRowWriter writer(image.width, image.height);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) writer.addRow(image.rgba.data() + y * stride);
  MemoryStream out;
  writer.finish(out);
  return out.bytes();
}

class RowWrittenPng : public testing::TestWithParam<Shape> {};

TEST_P(RowWrittenPng, IsByteForByteTheWholePictureStreamAndDecodesBack) {
  const RgbaImage image = picture(GetParam());
  const std::vector<std::uint8_t> rows = writtenRowByRow(image);
  EXPECT_TRUE(rows == encodePng(image)) << "the streams differ";
  // Some shapes are longer on a side than icon images may be; reading back is not about that.
  limits::Limits caps;
  caps.maxPngSide = 1 << 20;
  const RgbaImage back = decodePng(rows, rows.size(), caps);
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_TRUE(back.rgba == image.rgba);
}

// 64 KiB pieces, compressed eight at a time: pictures of one piece, of a few, of more
// than one batch and of a row longer than a piece.
const Shape kShapes[] = {
    {"OnePixel", 1, 1, Fill::Noise},
    {"OddSidesOnePiece", 37, 23, Fill::Gradient},
    {"FewPiecesNoise", 300, 300, Fill::Noise},
    {"ManyPiecesNoise", 700, 600, Fill::Noise},
    {"ManyPiecesGradient", 640, 700, Fill::Gradient},
    {"RowLongerThanAPiece", 20000, 9, Fill::Noise},
    {"TallAndThin", 1, 60000, Fill::Noise},
};

INSTANTIATE_TEST_SUITE_P(Shapes, RowWrittenPng, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& param) {
                           return std::string(param.param.name);
                         });

TEST(PngRowWriter, RepeatedRowsAreWrittenAsTheSameRowAddedOverAgain) {
  const Shape shape{"Bands", 90, 1400, Fill::Bands};
  const RgbaImage image = picture(shape);
  PngRowWriter writer(image.width, image.height);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height;) {
    int count = 1;
    while (y + count < image.height &&
           std::equal(image.rgba.begin() + y * stride, image.rgba.begin() + (y + 1) * stride,
                      image.rgba.begin() + (y + count) * stride)) {
      ++count;
    }
    writer.addRow(image.rgba.data() + y * stride, count);
    y += count;
  }
  MemoryStream out;
  writer.finish(out);
  EXPECT_TRUE(out.bytes() == encodePng(image));
}

TEST(PngRowFilter, ARowLikeTheOneAboveIsFilteredAsItsOwnRowAndThatOneWould) {
  // Stretches of rows like the one above them, one of them the zero rows a picture starts
  // above, others a row shown once again or many times, between rows that differ: each
  // row must come out as a filter that has seen only the row above it puts it.
  const std::size_t length = 40;
  auto row = [&](int seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = seed == 0 ? 0 : static_cast<std::uint8_t>(seed * 31 + i * (seed % 5 + 1));
    }
    return bytes;
  };
  const std::vector<int> seeds = {0, 0, 0, 3, 3, 7, 7, 7, 7, 0, 0, 9, 4, 4, 4, 4, 4, 5};
  png::RowFilter steady(length);
  std::vector<std::uint8_t> above(length, 0);
  std::vector<std::uint8_t> out(length + 1);
  std::vector<std::uint8_t> expected(length + 1);
  for (std::size_t r = 0; r < seeds.size(); ++r) {
    const std::vector<std::uint8_t> bytes = row(seeds[r]);
    steady.filter(bytes.data(), out.data());
    png::RowFilter fresh(length);
    fresh.filter(above.data(), expected.data());
    fresh.filter(bytes.data(), expected.data());
    EXPECT_EQ(out, expected) << "row " << r;
    above = bytes;
  }
}

TEST(PngRowWriter, RefusesSidesAndRowsThatDoNotMakeThePicture) {
  const std::vector<std::uint8_t> row(8 * 4, 0x40);
  for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}, {-1, 3}}) {
    EXPECT_THROW(PngRowWriter(width, height), EInvalidGraphic) << width << " x " << height;
  }
  PngRowWriter tooMany(8, 2);
  tooMany.addRow(row.data(), 2);
  EXPECT_THROW(tooMany.addRow(row.data()), EInvalidGraphic);

  PngRowWriter tooFew(8, 3);
  tooFew.addRow(row.data());
  MemoryStream out;
  EXPECT_THROW(tooFew.finish(out), EInvalidGraphic);
  EXPECT_TRUE(out.bytes().empty()) << "nothing is written for a picture missing rows";
}

}  // namespace
}  // namespace tarvello
