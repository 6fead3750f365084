// Icon images at their own size as RGBA, against the reference pictures kept beside the
// public icon files.
#include <gtest/gtest.h>

#include <cctype>

#include "codecs/ico/IconRgba.h"
#include "base/Errors.h"
#include "support/IcoBuilder.h"
#include "support/TestFiles.h"
#include "codecs/png/Png.h"

namespace tarvello {
namespace {

struct ReferenceCase {
  const char* icon;  // under ico/mozilla/, with its .png beside it
  int width;
  int height;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.icon; }

class IconRgbaReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(IconRgbaReference, MatchesTheReferenceWhereverAPixelShows) {
  const std::string icon = std::string("ico/mozilla/") + GetParam().icon + ".ico";
  const std::vector<std::uint8_t> file = test::readFile(test::corpusFile(icon));
  const std::vector<std::uint8_t> png =
      test::readFile(test::corpusFile(std::string("ico/mozilla/") + GetParam().icon + ".png"));
  const ICONDIRENTRY entry = readIconEntry(file, 0);
  ASSERT_EQ(iconImageSize(file, entry), (ImageSize{GetParam().width, GetParam().height}));

  const RgbaImage ours = decodeIconEntryRgba(file, entry, limits::Limits::inForce());
  const RgbaImage reference = decodePng(png, png.size(), limits::Limits::inForce());
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);
  for (std::size_t i = 0; i < ours.rgba.size(); i += 4) {
    SCOPED_TRACE("pixel " + std::to_string(i / 4));
    ASSERT_EQ(ours.rgba[i + 3], reference.rgba[i + 3]);
    if (ours.rgba[i + 3] == 0) continue;  // a clear pixel's colour is nobody's concern
    ASSERT_EQ(ours.rgba[i], reference.rgba[i]);
    ASSERT_EQ(ours.rgba[i + 1], reference.rgba[i + 1]);
    ASSERT_EQ(ours.rgba[i + 2], reference.rgba[i + 2]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mozilla, IconRgbaReference,
    testing::Values(ReferenceCase{"ico-bmp-1bpp/ico-size-16x16-1bpp", 16, 16},
                    ReferenceCase{"ico-bmp-4bpp/ico-partial-transparent-4bpp", 32, 32},
                    ReferenceCase{"ico-bmp-8bpp/ico-size-17x17-8bpp", 17, 17},
                    ReferenceCase{"ico-bmp-24bpp/ico-size-33x33-24bpp", 33, 33},
                    ReferenceCase{"ico-bmp-32bpp/ico-partial-transparent-32bpp", 32, 32},
                    ReferenceCase{"ico-bmp-32bpp/ico-not-square-transparent-32bpp", 24, 14},
                    ReferenceCase{"ico-bmp-32bpp/ico-size-256x256-32bpp", 256, 256},
                    ReferenceCase{"ico-png/ico-size-256x256-png", 256, 256}),
    [](const testing::TestParamInfo<ReferenceCase>& c) {
      std::string name = c.param.icon;
      name = name.substr(name.find('/') + 1);
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(IconRgba, AnImageWithoutAReadableHeaderHasNoSize) {
  // An offset past the end, and a header that gives a height of one row (no mask rows).
  const std::vector<std::uint8_t> file = test::IcoBuilder().build();
  ICONDIRENTRY past;
  past.dwImageOffset = 10000;
  past.dwBytesInRes = 40;
  EXPECT_FALSE(iconImageSize(file, past));
  EXPECT_THROW(decodeIconEntryRgba(file, past, limits::Limits::inForce()), EInvalidGraphic);
}

}  // namespace
}  // namespace tarvello
