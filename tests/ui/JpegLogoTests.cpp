// The logo stream the About box carries and the logo decoded from it by the JPEG codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

// After <cstdio>: the library's header uses FILE and size_t without declaring them.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "UiTesting.h"
#include "base/Errors.h"
#include "codecs/jpeg/Jpeg.h"
#include "graphics/Display.h"
#include "ui/JpegLogo.h"

namespace tarvello {
namespace {

using test::logoStream;

// libjpeg's own decode of `stream` with the settings the logo is shown with. It is only
// given streams that decode, so the library's default handling (which ends the program)
// never runs.
JpegPicture referenceDecode(const std::vector<std::uint8_t>& stream, bool quantize) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  JpegPicture picture;
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  if (quantize) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  }
  jpeg_start_decompress(&cinfo);
  picture.width = static_cast<int>(cinfo.output_width);
  picture.height = static_cast<int>(cinfo.output_height);
  const std::size_t rowBytes =
      cinfo.output_width * static_cast<std::size_t>(cinfo.output_components);
  picture.pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture.pixels.data() + cinfo.output_scanline * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  for (int i = 0; quantize && i < cinfo.actual_number_of_colors; ++i) {
    picture.colormap.push_back({cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]});
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return picture;
}

// The message the logo gives for `stream`, read whole; empty when it decodes.
std::string failureOf(const std::vector<std::uint8_t>& stream) {
  try {
    JpegLogo logo(stream);
    logo.picture(32);
  } catch (const EInvalidGraphic& failure) {
    return failure.message();
  }
  return {};
}

TEST(LogoStream, IsABaselineJfif102PictureOf120By123WithFullChromaAndRestarts) {
  const std::vector<std::uint8_t> stream = logoStream();
  ASSERT_FALSE(stream.empty());
  // The file's own properties, as libjpeg reads its headers.
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&cinfo, TRUE);
  EXPECT_EQ(cinfo.image_width, 120u);
  EXPECT_EQ(cinfo.image_height, 123u);
  EXPECT_EQ(cinfo.jpeg_color_space, JCS_YCbCr);
  EXPECT_EQ(cinfo.num_components, 3);
  for (int c = 0; c < cinfo.num_components; ++c) {
    EXPECT_EQ(cinfo.comp_info[c].h_samp_factor, 1) << c;
    EXPECT_EQ(cinfo.comp_info[c].v_samp_factor, 1) << c;
  }
  EXPECT_EQ(cinfo.data_precision, 8);
  EXPECT_FALSE(cinfo.progressive_mode);
  EXPECT_FALSE(cinfo.arith_code);
  EXPECT_EQ(cinfo.restart_interval, 15u);
  EXPECT_TRUE(cinfo.saw_JFIF_marker);
  EXPECT_EQ(cinfo.JFIF_major_version, 1);
  EXPECT_EQ(cinfo.JFIF_minor_version, 2);
  jpeg_destroy_decompress(&cinfo);
  // A baseline frame header (SOF0) and no other kind of frame.
  int baselineFrames = 0;
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] != 0xFF) continue;
    if (stream[i + 1] == 0xC0) ++baselineFrames;
    EXPECT_FALSE(stream[i + 1] > 0xC0 && stream[i + 1] <= 0xCF && stream[i + 1] != 0xC4 &&
                 stream[i + 1] != 0xC8 && stream[i + 1] != 0xCC)
        << "frame marker " << int{stream[i + 1]} << " at " << i;
  }
  EXPECT_EQ(baselineFrames, 1);
  // The logo reads the header and leaves the picture for its first showing.
  const JpegLogo logo(stream);
  EXPECT_FALSE(logo.decoded());
}

TEST(LogoStream, DecodesToWhatLibjpegItselfDecodes) {
  const std::vector<std::uint8_t> stream = logoStream();
  JpegLogo logo(stream);
  const JpegPicture& rgb = logo.picture(32);
  const JpegPicture expected = referenceDecode(stream, false);
  EXPECT_EQ(rgb.width, 120);
  EXPECT_EQ(rgb.height, 123);
  EXPECT_FALSE(rgb.indexed());
  EXPECT_EQ(rgb.pixels, expected.pixels);
  // Decoded once and kept: a later call, at any depth, hands back the same picture.
  EXPECT_TRUE(logo.decoded());
  EXPECT_EQ(&logo.picture(8), &rgb);
}

TEST(LogoStream, OnAPaletteDisplayIsQuantisedToAtMost236Colours) {
  const std::vector<std::uint8_t> stream = logoStream();
  for (const int depth : {8, 4, 1}) {
    JpegLogo logo(stream);
    const JpegPicture& indexed = logo.picture(depth);
    const JpegPicture expected = referenceDecode(stream, true);
    ASSERT_TRUE(indexed.indexed()) << depth;
    EXPECT_LE(indexed.colormap.size(), 236u);
    EXPECT_GT(indexed.colormap.size(), 16u);
    EXPECT_EQ(indexed.colormap, expected.colormap);
    EXPECT_EQ(indexed.pixels, expected.pixels);
    EXPECT_EQ(indexed.pixels.size(), 120u * 123u);
  }
}

TEST(DamagedJpeg, FailsAsTheCodecNamesIt) {
  const std::vector<std::uint8_t> good = logoStream();
  ASSERT_GT(good.size(), 100u);

  std::vector<std::uint8_t> notJpeg = good;
  notJpeg[1] = 0x00;
  EXPECT_EQ(failureOf(notJpeg), kJpegNotValid);
  EXPECT_EQ(failureOf({}), kJpegNotValid);
  // Cut inside the headers, before any frame.
  EXPECT_EQ(failureOf(std::vector<std::uint8_t>(good.begin(), good.begin() + 2)), kJpegNotValid);

  // A frame of 12-bit samples is refused while the header is read.
  std::vector<std::uint8_t> precision = good;
  const std::uint8_t baseline[] = {0xFF, 0xC0};
  const auto sof =
      std::search(precision.begin(), precision.end(), std::begin(baseline), std::end(baseline));
  ASSERT_NE(sof, precision.end());
  *(sof + 4) = 12;
  EXPECT_THROW(JpegLogo{precision}, EInvalidGraphic);
  EXPECT_EQ(failureOf(precision), kJpegNotValid);
}

TEST(DamagedJpeg, ADamagedScanPassesTheHeaderAndFailsWhenDecoded) {
  std::vector<std::uint8_t> stream = logoStream();
  const std::uint8_t sos[] = {0xFF, 0xDA};
  const auto scan = std::search(stream.begin(), stream.end(), std::begin(sos), std::end(sos));
  ASSERT_NE(scan, stream.end());
  // The first component's table selectors point past the four tables there are.
  *(scan + 6) = 0x55;
  std::optional<JpegLogo> read;
  ASSERT_NO_THROW(read.emplace(stream));
  JpegLogo& logo = *read;
  try {
    logo.picture(32);
    FAIL() << "a damaged scan decoded";
  } catch (const EInvalidGraphic& failure) {
    EXPECT_EQ(failure.message(), kJpegNotValid);
  }
  EXPECT_FALSE(logo.decoded());
}

}  // namespace
}  // namespace tarvello
