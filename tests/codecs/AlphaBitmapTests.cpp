// PNG streams and alpha-keeping bitmap files written from RGBA pictures, read back by our
// own PNG reader and by independent readers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

#include "codecs/bmp/AlphaBitmap.h"
#include "icontool/Sources.h"
#include "codecs/png/PngWrite.h"
#include "base/Errors.h"
#include "support/Peers.h"
#include "support/TestFiles.h"
#include "codecs/png/Png.h"

namespace tarvello {
namespace {

// Every channel varies on its own, alpha through 0, soft values and 255, so a swapped
// channel, a flipped row order or premultiplied alpha all show.
RgbaImage pattern(int width, int height) {
  RgbaImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.rgba.push_back(static_cast<std::uint8_t>(x * 37 + y));
      image.rgba.push_back(static_cast<std::uint8_t>(y * 53 + 7));
      image.rgba.push_back(static_cast<std::uint8_t>((x ^ y) * 11));
      image.rgba.push_back(static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 85 * ((x + y) % 4)));
    }
  }
  return image;
}

struct Size {
  int width;
  int height;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.width << 'x' << size.height; }

class AlphaFiles : public testing::TestWithParam<Size> {
 protected:
  test::TempDir dir;
};

TEST_P(AlphaFiles, PngKeepsEveryPixelForUsAndForThePeers) {
  const RgbaImage image = pattern(GetParam().width, GetParam().height);
  const std::vector<std::uint8_t> png = encodePng(image);
  // 8-bit samples, colour type 6, no interlace: what icon readers accept in an entry.
  ASSERT_GT(png.size(), 33u);
  EXPECT_TRUE(hasPngSignature(png));
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
  EXPECT_EQ(png[28], 0);

  const RgbaImage back = decodePng(png, png.size(), limits::Limits::inForce());
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_EQ(back.rgba, image.rgba);

  const std::string path = dir.write("p.png", png);
  test::PeerPicture pillow = test::pillowPicture(path);
  EXPECT_EQ(pillow.rgba, image.rgba);
  test::PeerPicture magick = test::imageMagickPicture(path);
  EXPECT_EQ(magick.rgba, image.rgba);
}

TEST_P(AlphaFiles, AlphaBitmapKeepsEveryPixelForThePeers) {
  const RgbaImage image = pattern(GetParam().width, GetParam().height);
  const std::vector<std::uint8_t> bmp = encodeAlphaBitmap(image);
  ASSERT_EQ(bmp.size(), 14u + 124u + image.rgba.size());
  EXPECT_EQ(bmp[14], 124);  // the version-5 header
  EXPECT_EQ(bmp[28], 32);   // bits per pixel

  const std::string path = dir.write("a.bmp", bmp);
  test::PeerPicture pillow = test::pillowPicture(path);
  EXPECT_EQ(pillow.width, image.width);
  EXPECT_EQ(pillow.rgba, image.rgba);
  test::PeerPicture magick = test::imageMagickPicture(path);
  EXPECT_EQ(magick.rgba, image.rgba);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AlphaFiles,
                         testing::Values(Size{1, 1}, Size{5, 3}, Size{3, 7}, Size{256, 256}),
                         [](const testing::TestParamInfo<Size>& size) {
                           return std::to_string(size.param.width) + "x" +
                                  std::to_string(size.param.height);
                         });

// The filter byte of each row of a PNG stream written here, from its one IDAT chunk.
std::set<int> rowFilters(const std::vector<std::uint8_t>& png, const RgbaImage& image) {
  const std::size_t idat = 8 + 12 + 13;  // signature, then the header chunk
  if (png.size() < idat + 12) {
    ADD_FAILURE() << "a stream of " << png.size() << " bytes has no room for its data";
    return {};
  }
  EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4 + 1;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(image.height));
  uLongf length = rows.size();
  EXPECT_EQ(uncompress(rows.data(), &length, png.data() + idat + 8, pngNumber(png.data() + idat)),
            Z_OK);
  EXPECT_EQ(length, rows.size());
  std::set<int> filters;
  for (std::size_t at = 0; at < rows.size(); at += stride) filters.insert(rows[at]);
  return filters;
}

TEST(PngOfArt, EveryRowFilterIsChosenSomewhereAndEveryPixelReadsBack) {
  // Drawn art leaves four of the five filters the best somewhere, a clear picture the
  // plain one, and the photograph is compressed in more pieces than the machine has
  // cores: a filter that predicts wrong, or a piece joined out of place, changes pixels
  // for one reader or another.
  std::vector<std::pair<std::string, RgbaImage>> pictures;
  for (const char* name : {"ico/mozilla/ico-bmp-8bpp/ico-size-256x256-8bpp.png",
                           "bmp-extra/image-rs/reference/V5_24_Bit.bmp.png"}) {
    pictures.emplace_back(
        name, readPngRgba(test::readFile(test::corpusFile(name)), limits::Limits::inForce()));
  }
  pictures.emplace_back("clear", RgbaImage{9, 4, std::vector<std::uint8_t>(9 * 4 * 4, 0)});
  // Both deflaters take the same filtered rows; libdeflate's stream is one piece whose
  // header and checksum it writes itself, which each reader checks.
  for (const PngDeflater deflater : {PngDeflater::Zlib, PngDeflater::Libdeflate}) {
    SCOPED_TRACE(deflater == PngDeflater::Zlib ? "zlib" : "libdeflate");
    std::set<int> filters;
    for (const auto& [name, image] : pictures) {
      SCOPED_TRACE(name);
      const std::vector<std::uint8_t> png = encodePng(image, deflater);
      EXPECT_EQ(decodePng(png, png.size(), limits::Limits::inForce()).rgba, image.rgba);
      test::TempDir dir;
      const std::string path = dir.write("p.png", png);
      EXPECT_EQ(test::pillowPicture(path).rgba, image.rgba);
      EXPECT_EQ(test::imageMagickPicture(path).rgba, image.rgba);
      const std::set<int> used = rowFilters(png, image);
      filters.insert(used.begin(), used.end());
    }
    EXPECT_EQ(filters, (std::set<int>{0, 1, 2, 3, 4}));
  }
}

TEST(PngOfArt, EachDeflaterGivesTheSameBytesForTheSamePicture) {
  // The photograph is large enough for zlib's pieces to be shared out over threads, whose
  // order of ending must never reach the bytes; the two libraries' streams differ.
  const RgbaImage image =
      readPngRgba(test::readFile(test::corpusFile("bmp-extra/image-rs/reference/V5_24_Bit.bmp.png")),
                  limits::Limits::inForce());
  const std::vector<std::uint8_t> zlib = encodePng(image, PngDeflater::Zlib);
  const std::vector<std::uint8_t> libdeflate = encodePng(image, PngDeflater::Libdeflate);
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(encodePng(image, PngDeflater::Zlib), zlib);
    EXPECT_EQ(encodePng(image, PngDeflater::Libdeflate), libdeflate);
  }
  EXPECT_NE(zlib, libdeflate);
}

TEST(AlphaFilesRefuse, PicturesWithoutPixelsOrWithTheWrongBuffer) {
  for (const RgbaImage& bad :
       {RgbaImage{0, 4, {}}, RgbaImage{2, 2, std::vector<std::uint8_t>(15)}}) {
    EXPECT_THROW(encodePng(bad), EInvalidGraphic);
    EXPECT_THROW(encodePng(bad, PngDeflater::Libdeflate), EInvalidGraphic);
    EXPECT_THROW(encodeAlphaBitmap(bad), EInvalidGraphic);
  }
}

}  // namespace
}  // namespace tarvello
