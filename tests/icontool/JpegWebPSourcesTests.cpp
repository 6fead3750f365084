// JPEG and WebP sources: told by content, turned upright, CMYK inks converted, caps named.
// The files are written here with the libraries' own encoders.
#include <gtest/gtest.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <webp/encode.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/webp/WebP.h"
#include "icontool/Sources.h"

namespace tarvello {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

Pixel pixelAt(const RgbaImage& image, int x, int y) {
  Pixel p{};
  std::memcpy(p.data(), image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4, 4);
  return p;
}

// An EXIF APP1 body holding only an orientation, in either TIFF byte order.
std::vector<std::uint8_t> exifBody(int orientation, bool bigEndian) {
  std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    } else {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](unsigned v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(1);       // one entry
  u16(0x0112);  // orientation
  u16(3);       // SHORT
  u32(1);
  u16(static_cast<unsigned>(orientation));
  u16(0);
  u32(0);  // no next directory
  return out;
}

struct JpegRecipe {
  int width = 4;
  int height = 2;
  // Components of each pixel, as given to the encoder.
  std::function<std::vector<std::uint8_t>(int x, int y)> pixel;
  J_COLOR_SPACE space = JCS_RGB;
  int components = 3;
  bool adobe = true;  // the library writes Adobe's marker for CMYK unless told not to
  std::vector<std::uint8_t> app1;
  bool progressive = false;
};

[[noreturn]] void failEncode(j_common_ptr) { std::abort(); }

JpegRecipe jpegOf(int width, int height, std::function<std::vector<std::uint8_t>(int, int)> pixel,
                J_COLOR_SPACE space = JCS_RGB, int components = 3) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.pixel = std::move(pixel);
  recipe.space = space;
  recipe.components = components;
  return recipe;
}

std::vector<std::uint8_t> encodeJpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = failEncode;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
  cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
  cinfo.input_components = recipe.components;
  cinfo.in_color_space = recipe.space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  // No chroma subsampling, so each pixel keeps its own colour.
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.write_Adobe_marker = recipe.adobe ? TRUE : FALSE;
  if (recipe.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (!recipe.app1.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, recipe.app1.data(),
                      static_cast<unsigned>(recipe.app1.size()));
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(recipe.width * recipe.components));
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      const std::vector<std::uint8_t> p = recipe.pixel(x, y);
      std::memcpy(row.data() + x * recipe.components, p.data(), p.size());
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// Four flat quarters of a 32 x 16 picture, whole blocks each, so quantisation keeps each
// colour within a level or two: red, green above; blue, white below.
std::vector<std::uint8_t> quarters(int x, int y) {
  const bool right = x >= 16;
  const bool bottom = y >= 8;
  if (!right && !bottom) return {255, 0, 0};
  if (right && !bottom) return {0, 255, 0};
  if (!right && bottom) return {0, 0, 255};
  return {255, 255, 255};
}

bool near(const Pixel& a, const Pixel& b, int tolerance = 3) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// Each EXIF orientation of one stored picture, and which colour its upright top-left,
// top-right and bottom-left corners show, with its upright size.
struct OrientationCase {
  int orientation;
  bool bigEndian;
  int width, height;
  Pixel topLeft, topRight, bottomLeft;
};
void PrintTo(const OrientationCase& c, std::ostream* out) {
  *out << "orientation" << c.orientation << (c.bigEndian ? "MM" : "II");
}

class JpegOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientation, StoredPictureComesOutUpright) {
  // Stored: red top-left, green top-right, blue bottom-left, white bottom-right.
  JpegRecipe recipe = jpegOf(32, 16, quarters);
  recipe.app1 = exifBody(GetParam().orientation, GetParam().bigEndian);
  const Art art = readArt(encodeJpeg(recipe), limits::Limits());
  ASSERT_EQ(art.pictures.size(), 1u);
  const RgbaImage& p = art.pictures[0];
  ASSERT_EQ(p.width, GetParam().width);
  ASSERT_EQ(p.height, GetParam().height);
  EXPECT_TRUE(near(pixelAt(p, 1, 1), GetParam().topLeft));
  EXPECT_TRUE(near(pixelAt(p, p.width - 2, 1), GetParam().topRight));
  EXPECT_TRUE(near(pixelAt(p, 1, p.height - 2), GetParam().bottomLeft));
}

const OrientationCase kOrientations[] = {
    {1, false, 32, 16, kRed, kGreen, kBlue},   {2, false, 32, 16, kGreen, kRed, kWhite},
    {3, true, 32, 16, kWhite, kBlue, kGreen},  {4, false, 32, 16, kBlue, kWhite, kRed},
    {5, true, 16, 32, kRed, kBlue, kGreen},    {6, false, 16, 32, kBlue, kRed, kWhite},
    {7, false, 16, 32, kWhite, kGreen, kBlue}, {8, true, 16, 32, kGreen, kWhite, kRed},
};
INSTANTIATE_TEST_SUITE_P(Exif, JpegOrientation, testing::ValuesIn(kOrientations),
                         [](const testing::TestParamInfo<OrientationCase>& c) {
                           return "Orientation" + std::to_string(c.param.orientation) +
                                  (c.param.bigEndian ? "MM" : "II");
                         });

TEST(JpegExif, DamagedOrientationLeavesThePictureAsStored) {
  std::vector<std::uint8_t> body = exifBody(6, false);
  for (auto cut : {std::size_t{8}, std::size_t{16}, std::size_t{22}}) {
    EXPECT_EQ(exifOrientation(std::span(body).first(cut)), 1) << cut;
  }
  std::vector<std::uint8_t> nine = exifBody(9, false);
  EXPECT_EQ(exifOrientation(nine), 1);
  // An entry count running past the segment stops at its end: the one entry there is of
  // another tag, and the 254 it claims after it are not there.
  body[6 + 8] = 0xFF;
  body[6 + 10] = 0x13;
  EXPECT_EQ(exifOrientation(body), 1);
  EXPECT_EQ(exifOrientation(exifBody(6, true)), 6);
}

TEST(JpegColours, GreyAndAdobeCmykComeOutAsTheirColours) {
  const RgbaImage grey = decodeJpeg(
      encodeJpeg(jpegOf(
          8, 8, [](int, int) { return std::vector<std::uint8_t>{90}; }, JCS_GRAYSCALE, 1)),
      limits::Limits());
  EXPECT_TRUE(near(pixelAt(grey, 3, 3), Pixel{90, 90, 90, 255}, 1));
  // Adobe's inverted inks: cyan full (stored 0), no magenta or yellow (255), black 25 %
  // (stored 191) is a dark cyan of 0, 191, 191.
  JpegRecipe cmyk = jpegOf(
      8, 8,
      [](int, int) {
        return std::vector<std::uint8_t>{0, 255, 255, 191};
      },
      JCS_CMYK, 4);
  const RgbaImage inks = decodeJpeg(encodeJpeg(cmyk), limits::Limits());
  EXPECT_TRUE(near(pixelAt(inks, 4, 4), Pixel{0, 191, 191, 255}, 2)) << int(pixelAt(inks, 4, 4)[1]);
  cmyk.adobe = false;
  try {
    decodeJpeg(encodeJpeg(cmyk), limits::Limits());
    FAIL() << "CMYK without Adobe's marker was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), kJpegCmykUnmarked);
  }
}

TEST(JpegMemory, ProgressiveStreamKeepsItsCoefficientsWithinTheStorageCap) {
  // 64 x 64 is 16 KiB of pixels; a progressive stream keeps 24 KiB of coefficients
  // besides, which a cap of 20000 bytes does not hold. The same picture in one scan keeps
  // none and is read under it.
  JpegRecipe recipe = jpegOf(64, 64, quarters);
  limits::Limits caps;
  caps.maxStorageBytes = 20000;
  EXPECT_EQ(decodeJpeg(encodeJpeg(recipe), caps).width, 64);
  recipe.progressive = true;
  EXPECT_EQ(decodeJpeg(encodeJpeg(recipe), limits::Limits()).width, 64);
  EXPECT_THROW(decodeJpeg(encodeJpeg(recipe), caps), EOutOfResources);
}

// The progressive stream with its last scan (from its SOS marker to the end of image)
// given `times` times over: libjpeg warns of a bogus progression and reads on, so only
// the scan cap stops a file that is all repeats.
std::vector<std::uint8_t> withLastScanRepeated(const std::vector<std::uint8_t>& file, int times) {
  std::size_t sos = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) sos = i;
  }
  const std::vector<std::uint8_t> scan(file.begin() + static_cast<std::ptrdiff_t>(sos),
                                       file.end() - 2);
  std::vector<std::uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(sos));
  for (int i = 0; i < times; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(JpegScans, EndlessRepeatsOfAScanStopAtTheCap) {
  JpegRecipe recipe = jpegOf(16, 16, quarters);
  recipe.progressive = true;
  const std::vector<std::uint8_t> file = encodeJpeg(recipe);
  EXPECT_EQ(decodeJpeg(withLastScanRepeated(file, 20), limits::Limits()).width, 16);
  try {
    decodeJpeg(withLastScanRepeated(file, kJpegMaxScans + 1), limits::Limits());
    FAIL() << "a stream of more scans than the cap was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.what(), jpegTooManyScansText());
  }
}

// A still WebP of w x h, lossless, from a pixel function of RGBA.
std::vector<std::uint8_t> encodeWebP(int width, int height, Pixel colour) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  std::vector<std::uint8_t> file(out, out + size);
  WebPFree(out);
  return file;
}

TEST(WebPSource, LosslessKeepsColourAndAlpha) {
  const Art art = readArt(encodeWebP(5, 3, {10, 200, 30, 77}), limits::Limits());
  ASSERT_EQ(art.pictures.size(), 1u);
  EXPECT_EQ(art.pictures[0].width, 5);
  EXPECT_EQ(art.pictures[0].height, 3);
  EXPECT_EQ(pixelAt(art.pictures[0], 4, 2), (Pixel{10, 200, 30, 77}));
}

// A file that claims a size or breaks its format, and what it is refused with.
struct Refusal {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  std::string message;
  limits::Limits caps;
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class RasterRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(RasterRefusals, NamedOutcome) {
  try {
    readArt(GetParam().file(), GetParam().caps);
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), GetParam().message);
  }
}

limits::Limits pixelCap(std::int64_t pixels) {
  limits::Limits caps;
  caps.maxPixels = pixels;
  return caps;
}
limits::Limits sideCap(std::int64_t side) {
  limits::Limits caps;
  caps.maxPngSourceSide = side;
  return caps;
}
std::vector<std::uint8_t> flatJpeg(int w, int h) {
  return encodeJpeg(jpegOf(w, h, [](int, int) { return std::vector<std::uint8_t>{1, 2, 3}; }));
}
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t size) {
  file.resize(size);
  return file;
}

const Refusal kRefusals[] = {
    {"JpegOverPixelCap", [] { return flatJpeg(20, 10); },
     "Image of 20 x 10 pixels is over the limit of 199 pixels", pixelCap(199)},
    {"JpegOverSideCap", [] { return flatJpeg(20, 10); },
     "JPEG picture is larger than 16 pixels on a side", sideCap(16)},
    {"JpegHeaderCutShort", [] { return cut(flatJpeg(8, 8), 40); }, kJpegNotValid, {}},
    {"JpegOnlyTheMarker",
     [] {
       return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF};
     },
     kJpegNotValid,
     {}},
    {"WebPOverPixelCap",
     [] {
       return encodeWebP(20, 10, {1, 2, 3, 4});
     },
     "Image of 20 x 10 pixels is over the limit of 199 pixels", pixelCap(199)},
    {"WebPOverSideCap",
     [] {
       return encodeWebP(20, 10, {1, 2, 3, 4});
     },
     "WebP picture is larger than 16 pixels on a side", sideCap(16)},
    {"WebPCutShort",
     [] {
       return cut(encodeWebP(64, 64, {1, 2, 3, 4}), 30);
     },
     kWebPNotValid,
     {}},
    {"WebPEmptyContainer",
     [] { return std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}; },
     kWebPNotValid,
     {}},
};
INSTANTIATE_TEST_SUITE_P(Sources, RasterRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& c) { return c.param.name; });

TEST(RasterSources, KindComesFromContentNotName) {
  // Neither reader is asked by a name: the same bytes are a JPEG or WebP wherever they
  // come from, and a file of another kind starting alike is none.
  EXPECT_STREQ(sourceKindOf(flatJpeg(2, 2))->name, "JPEG");
  EXPECT_STREQ(sourceKindOf(encodeWebP(2, 2, {0, 0, 0, 0}))->name, "WebP");
  const std::vector<std::uint8_t> wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(sourceKindOf(wave), nullptr);
  EXPECT_EQ(sourceKindOf(std::vector<std::uint8_t>{0xFF, 0xD8}), nullptr);
}

}  // namespace
}  // namespace tarvello
