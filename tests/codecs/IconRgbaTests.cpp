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

// An image whose data stops before (or inside) its mask rows, as icon makers that rely on
// alpha write them: `keep` bytes of the mask are left, of `maskBytes`.
struct MaskCase {
  const char* name;
  int bits;
  bool alpha;      // a 32-bit image whose fourth bytes are set
  int keep;              // mask bytes left after the colour rows; -1 for the whole mask
  std::uint8_t topLeft;  // the expected opacity of pixel (0, 0)
  std::uint8_t cleared;  // of pixel (1, 0), fully transparent in alpha and in the mask
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class IconWithoutMask : public testing::TestWithParam<MaskCase> {};

TEST_P(IconWithoutMask, IsReadFromItsColourRowsAlone) {
  const MaskCase& c = GetParam();
  // A 4x2 picture: pixel (1, 0) is clear in alpha and set in the mask; pixel (2, 1) is
  // half transparent in alpha.
  test::DibImage dib(4, 2, c.bits);
  if (c.bits <= 8) {
    dib.colors({RGBQUAD{0, 0, 0, 0}, RGBQUAD{0x30, 0x60, 0x90, 0}}).fill(1).transparent(1, 0);
  } else {
    // Without alpha every fourth byte is 0, pixel (1, 0)'s among them.
    dib.fill(c.alpha ? 0xFF906030 : 0x00906030)
        .pixel(1, 0, 0x00906030)
        .pixel(2, 1, c.alpha ? 0x80906030 : 0x00906030)
        .transparent(1, 0);
  }
  std::vector<std::uint8_t> data = dib.build();
  const std::size_t maskBytes = 2 * 4;  // two rows of one 32-bit word
  if (c.keep >= 0) data.resize(data.size() - maskBytes + static_cast<std::size_t>(c.keep));
  test::IcoEntry entry;
  entry.width = 4;
  entry.height = 2;
  entry.bitCount = static_cast<std::uint16_t>(c.bits);
  entry.data = data;
  const std::vector<std::uint8_t> file = test::IcoBuilder().entry(entry).build();

  const RgbaImage image =
      decodeIconEntryRgba(file, readIconEntry(file, 0), limits::Limits::inForce());
  ASSERT_EQ(image.width, 4);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.rgba[0], 0x90);  // red, as the colour rows hold it
  EXPECT_EQ(image.rgba[2], 0x30);  // blue
  EXPECT_EQ(image.rgba[3], c.topLeft);
  EXPECT_EQ(image.rgba[4 + 3], c.cleared);
  if (c.bits == 32 && c.alpha) EXPECT_EQ(image.rgba[(4 + 2) * 4 + 3], 0x80);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, IconWithoutMask,
    testing::Values(
        // With the mask whole, it decides where there is no alpha.
        MaskCase{"whole_mask_8_bit", 8, false, -1, 255, 0},
        MaskCase{"whole_mask_32_bit_alpha", 32, true, -1, 255, 0},
        // Left out: alpha gives the transparency, and without alpha every pixel is opaque.
        MaskCase{"no_mask_32_bit_alpha", 32, true, 0, 255, 0},
        MaskCase{"no_mask_32_bit_no_alpha", 32, false, 0, 255, 255},
        MaskCase{"no_mask_8_bit", 8, false, 0, 255, 255},
        MaskCase{"no_mask_4_bit", 4, false, 0, 255, 255},
        // A mask cut short is not read at all: its first row's bits are there, yet the
        // pixel they mask is opaque.
        MaskCase{"mask_cut_8_bit", 8, false, 7, 255, 255},
        MaskCase{"mask_cut_32_bit_alpha", 32, true, 4, 255, 0}),
    [](const testing::TestParamInfo<MaskCase>& param) { return std::string(param.param.name); });

TEST(IconRgba, AnImageWhoseColourRowsAreCutShortIsRefused) {
  test::IcoEntry entry;
  entry.width = entry.height = 4;
  entry.data = test::DibImage(4, 4, 32).fill(0xFF102030).build();
  entry.bytesInRes = 40 + 4 * 4 * 4 - 1;
  const std::vector<std::uint8_t> file = test::IcoBuilder().entry(entry).build();
  EXPECT_THROW(decodeIconEntryRgba(file, readIconEntry(file, 0), limits::Limits::inForce()),
               EInvalidGraphic);
}

}  // namespace
}  // namespace tarvello
