// Art for icons: resampling RGBA pictures, squaring them, and reading them from bitmap,
// icon and PNG files told apart by content.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/ico/IconAssemble.h"
#include "codecs/png/Png.h"
#include "icontool/Sources.h"
#include "image/Resize.h"
#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"
#include "support/PngBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

RgbaImage filled(int width, int height, std::array<std::uint8_t, 4> rgba) {
  RgbaImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
  return image;
}

std::array<std::uint8_t, 4> pixelAt(const RgbaImage& image, int x, int y) {
  std::array<std::uint8_t, 4> p{};
  std::memcpy(p.data(), image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4, 4);
  return p;
}

struct ResizeCase {
  ResizeOptions options;
  const char* name;
};
void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class Resize : public testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, FlatColourStaysExactDownAndUp) {
  // Weights that do not sum to one, or an edge that reads outside the picture, show here.
  const RgbaImage flat = filled(37, 23, {200, 31, 7, 255});
  for (auto [w, h] : {std::pair{16, 16}, std::pair{5, 9}, std::pair{80, 41}, std::pair{1, 1}}) {
    const RgbaImage made = resizeRgba(flat, w, h, GetParam().options);
    EXPECT_EQ(made.rgba, filled(w, h, {200, 31, 7, 255}).rgba) << w << "x" << h;
  }
}

TEST_P(Resize, HiddenColourOfTransparentPixelsNeverBleeds) {
  // Left half opaque red, right half transparent green: blending colours by their own
  // weight rather than by opacity would tint the edge green.
  RgbaImage image{64, 64, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const std::array<std::uint8_t, 4> p = x < 32 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                                                   : std::array<std::uint8_t, 4>{0, 255, 0, 0};
      image.rgba.insert(image.rgba.end(), p.begin(), p.end());
    }
  }
  const RgbaImage made = resizeRgba(image, 13, 13, GetParam().options);
  bool sawSoftEdge = false;
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 13; ++x) {
      const auto p = pixelAt(made, x, y);
      if (p[3] == 0) {
        EXPECT_EQ(p, (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << x << "," << y;
      } else {
        EXPECT_EQ(p[1], 0) << x << "," << y;
        EXPECT_EQ(p[0], 255) << x << "," << y;
      }
      sawSoftEdge = sawSoftEdge || (p[3] > 0 && p[3] < 255);
    }
  }
  EXPECT_TRUE(sawSoftEdge);
}

// Hands a picture's rows over in runs: each row that equals the one before it is given
// with the count of the run, as readers that know a run do.
class RunRows final : public RowSource {
 public:
  explicit RunRows(const RgbaImage& picture) : picture_(picture) {}
  int width() const override { return picture_.width; }
  int height() const override { return picture_.height; }
  int next(std::uint8_t* row) override {
    const auto bytes = static_cast<std::size_t>(picture_.width) * 4;
    const std::uint8_t* first = picture_.rgba.data() + static_cast<std::size_t>(y_) * bytes;
    std::copy_n(first, bytes, row);
    int same = 1;
    while (y_ + same < picture_.height &&
           std::equal(first, first + bytes, first + static_cast<std::size_t>(same) * bytes)) {
      ++same;
    }
    y_ += same;
    return same;
  }

 private:
  const RgbaImage& picture_;
  int y_ = 0;
};

TEST_P(Resize, SeveralSizesReadTogetherGiveWhatEachSizeAloneGives) {
  // Rows come in runs and are spread in bands on several threads while the next band is
  // read: a band that read a neighbour's row, a run counted once too few or too many, or
  // one size's rows landing in another's, would show here.
  RgbaImage image{29, 300, {}};
  for (int i = 0; i < 29 * 300; ++i) {
    const int run = i / 29 / 7;  // rows repeat in runs of seven
    const int x = i % 29;
    image.rgba.insert(image.rgba.end(),
                      {static_cast<std::uint8_t>(x * 7 + run), static_cast<std::uint8_t>(run * 13),
                       static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x * 31 + run)});
  }
  const std::vector<ResizeSize> sizes = {{5, 5}, {16, 16}, {40, 40}, {7, 3}, {64, 400}};
  RgbaResampler resampler(image.width, image.height,
                          CanvasPlacement::whole(image.width, image.height), sizes,
                          GetParam().options);
  RunRows rows(image);
  resampler.read(rows);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(resampler.made(i).rgba,
              resizeRgba(image, sizes[i].width, sizes[i].height, GetParam().options).rgba)
        << sizes[i].width << "x" << sizes[i].height;
  }
}

TEST_P(Resize, APictureOnItsCanvasGivesWhatTheCanvasDrawnWholeGives) {
  // The transparent canvas around a picture is never visited; the sums must still be the
  // ones the whole canvas gives, bit for bit, whichever side the picture is long on.
  for (const auto [width, height] : {std::pair{37, 5}, std::pair{4, 61}, std::pair{1, 90}}) {
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
      image.rgba.insert(
          image.rgba.end(),
          {static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(i * 3),
           static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 29 + 1)});
    }
    const RgbaImage square = squareOnTransparent(image);
    const std::vector<ResizeSize> sizes = {
        {16, 16}, {24, 24}, {square.width + 9, square.width + 9}};
    RgbaResampler resampler(width, height, CanvasPlacement::centredOnSquare(width, height), sizes,
                            GetParam().options);
    RunRows rows(image);
    resampler.read(rows);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(resampler.made(i).rgba,
                resizeRgba(square, sizes[i].width, sizes[i].height, GetParam().options).rgba)
          << width << "x" << height << " to " << sizes[i].width;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, Resize,
    testing::Values(ResizeCase{{ResizeKernel::Lanczos3, ResizeLight::Encoded}, "Lanczos3"},
                    ResizeCase{{ResizeKernel::Area, ResizeLight::Encoded}, "Area"},
                    ResizeCase{{ResizeKernel::Lanczos3, ResizeLight::Linear}, "Lanczos3Linear"}),
    [](const testing::TestParamInfo<ResizeCase>& c) { return c.param.name; });

TEST(ResizeArea, HalvingAveragesEachBlockOfFour) {
  // A checkerboard of black and white pixels halves to the mean of the encoded values;
  // a column of alpha 0 and 255 halves to half opacity with the opaque pixel's colour.
  RgbaImage image{4, 2, {0,   0,   0,   255, 255, 255, 255, 255, 10, 20, 30, 255, 99, 99, 99, 0,
                         255, 255, 255, 255, 0,   0,   0,   255, 10, 20, 30, 255, 99, 99, 99, 0}};
  const RgbaImage made = resizeRgba(image, 2, 1, {ResizeKernel::Area, ResizeLight::Encoded});
  EXPECT_EQ(pixelAt(made, 0, 0), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixelAt(made, 1, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 128}));
}

TEST(Squaring, CentresOnTransparentSquare) {
  const RgbaImage wide = filled(4, 2, {9, 8, 7, 255});
  const RgbaImage square = squareOnTransparent(wide);
  ASSERT_EQ(square.width, 4);
  ASSERT_EQ(square.height, 4);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(pixelAt(square, x, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(square, x, 1), (std::array<std::uint8_t, 4>{9, 8, 7, 255}));
    EXPECT_EQ(pixelAt(square, x, 2), (std::array<std::uint8_t, 4>{9, 8, 7, 255}));
    EXPECT_EQ(pixelAt(square, x, 3), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  }
  const RgbaImage tall = squareOnTransparent(filled(1, 4, {1, 2, 3, 4}));
  ASSERT_EQ(tall.width, 4);
  EXPECT_EQ(pixelAt(tall, 0, 0)[3], 0);
  EXPECT_EQ(pixelAt(tall, 1, 2), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(pixelAt(tall, 2, 2)[3], 0);
}

// Lowers the storage cap for one test, so a small picture stands for a huge one.
class SmallStorage {
 public:
  explicit SmallStorage(std::int64_t bytes) : previous_(limits::maxStorageBytes()) {
    limits::setMaxStorageBytes(bytes);
  }
  ~SmallStorage() { limits::setMaxStorageBytes(previous_); }
  SmallStorage(const SmallStorage&) = delete;
  SmallStorage& operator=(const SmallStorage&) = delete;

 private:
  std::int64_t previous_;
};

TEST(StorageLimits, LongThinPictureAndOneBitBitmapCannotGrowPastTheCap) {
  // 64 x 1 takes 256 bytes but squares to 16 KiB; a 64 x 64 bitmap of one bit a pixel
  // takes 512 bytes but 16 KiB as RGBA.
  const SmallStorage cap(4096);
  EXPECT_THROW(squareOnTransparent(filled(64, 1, {1, 2, 3, 255})), EOutOfResources);
  const std::vector<std::uint8_t> bitmap =
      test::BmpBuilder()
          .width(64)
          .height(64)
          .bits(1)
          .colors({test::rgbEntry(0, 0, 0), test::rgbEntry(255, 255, 255)})
          .pixels(std::vector<std::uint8_t>(8 * 64, 0x55))
          .build();
  EXPECT_THROW(readArt(bitmap, limits::Limits::inForce()), EOutOfResources);
  EXPECT_EQ(squareOnTransparent(filled(16, 8, {1, 2, 3, 255})).width, 16);
}

TEST(PictureFiles, KindComesFromContentNotName) {
  auto kindName = [](const std::vector<std::uint8_t>& file) -> std::string {
    const SourceKind* kind = sourceKindOf(file);
    return kind ? kind->name : "none";
  };
  EXPECT_EQ(kindName(test::BmpBuilder().build()), "bitmap");
  EXPECT_EQ(kindName(test::pngStream(1, 1, {0xFF000000})), "PNG");
  test::IcoBuilder cursor;
  cursor.type(2).image(test::DibImage(2, 2, 32));
  EXPECT_EQ(kindName(cursor.build()), "icon");
  EXPECT_EQ(kindName(std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0}), "none");
  EXPECT_EQ(kindName(std::vector<std::uint8_t>{'G', 'I', 'F', '8'}), "none");
  try {
    readArt(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'}, limits::Limits::inForce());
    FAIL() << "a GIF file was read";
  } catch (const EInvalidGraphic& e) {
    // The refusal names every kind of the table.
    EXPECT_STREQ(e.what(), "Not a bitmap, icon, macOS icon, PNG, JPEG, WebP or Windows program picture");
  }
}

TEST(PictureFiles, BitmapsAndPngsReadAsOneFixedPicture) {
  const Art bitmap =
      readArt(test::BmpBuilder().width(3).height(2).build(), limits::Limits::inForce());
  EXPECT_FALSE(bitmap.drawable());
  ASSERT_EQ(bitmap.pictures.size(), 1u);
  EXPECT_EQ(bitmap.pictures[0].width, 3);
  EXPECT_EQ(bitmap.pictures[0].height, 2);
  const Art png =
      readArt(test::pngStream(2, 1, {0xFF102030, 0x80405060}), limits::Limits::inForce());
  EXPECT_FALSE(png.drawable());
  ASSERT_EQ(png.pictures.size(), 1u);
  EXPECT_EQ(png.pictures[0].rgba,
            (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80}));
}

TEST(PictureFiles, IconGivesEachSizeOnceItsDeepestImage) {
  test::DibImage deep(2, 2, 32);
  deep.fill(0xFF102030);
  test::DibImage shallow(2, 2, 4);
  shallow.colors({test::rgbEntry(200, 0, 0)}).fill(0);
  test::DibImage other(3, 3, 32);
  other.fill(0x80405060);
  test::IcoBuilder icon;
  icon.image(shallow, 16).image(other).image(deep);
  const std::vector<RgbaImage> art = readIconArt(icon.build(), limits::Limits::inForce());
  ASSERT_EQ(art.size(), 2u);
  EXPECT_EQ(art[0].width, 2);
  EXPECT_EQ(pixelAt(art[0], 1, 1), (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 0xFF}));
  EXPECT_EQ(art[1].width, 3);
  EXPECT_EQ(pixelAt(art[1], 0, 0), (std::array<std::uint8_t, 4>{0x40, 0x50, 0x60, 0x80}));
}

TEST(PictureFiles, PngOverTheSideCapIsNamedAsSuch) {
  const std::vector<std::uint8_t> huge =
      test::pngClaimingSize(test::pngStream(1, 1, {0xFF000000}), 20000, 1);
  try {
    readPngRgba(huge, limits::Limits::inForce());
    FAIL() << "a 20000-pixel PNG was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.what(), pngTooLargeText());
  }
  std::vector<std::uint8_t> cut = test::pngStream(4, 4, std::vector<Argb>(16, 0xFF000000));
  cut.resize(40);
  try {
    readPngRgba(cut, limits::Limits::inForce());
    FAIL() << "a cut PNG was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), kPngNotValid);
  }
}

// A cap on what a source may be, shown by a picture `side` pixels wide and one high: read
// at the cap, refused one past it with the message written out.
struct SourceCap {
  const char* name;
  std::function<std::vector<std::uint8_t>(int side)> file;
  int cap;
  std::string refusal;
  std::int64_t maxPixels = limits::kDefaultMaxPixels;
  std::int64_t maxStorage = limits::kMaxStorageBytes;
};
void PrintTo(const SourceCap& c, std::ostream* out) { *out << c.name; }

class SourceCaps : public testing::TestWithParam<SourceCap> {};

TEST_P(SourceCaps, ReadAtTheCapAndRefusedOnePast) {
  const limits::ScopedMaxPixels pixels(GetParam().maxPixels);
  const SmallStorage storage(GetParam().maxStorage);
  const int cap = GetParam().cap;
  const Art art = readArt(GetParam().file(cap), limits::Limits::inForce());
  ASSERT_EQ(art.pictures.size(), 1u);
  EXPECT_EQ(art.pictures[0].width, cap);
  try {
    readArt(GetParam().file(cap + 1), limits::Limits::inForce());
    ADD_FAILURE() << "a picture past the cap was read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), GetParam().refusal);
  }
}

std::vector<std::uint8_t> pngRow(int side) {
  return test::pngStream(side, 1, std::vector<Argb>(static_cast<std::size_t>(side), 0xFF336699));
}
std::vector<std::uint8_t> bitmapRow(int side, int bits) {
  return test::BmpBuilder()
      .width(side)
      .bits(static_cast<std::uint16_t>(bits))
      .colors(bits == 1 ? std::vector<RGBQUAD>{test::rgbEntry(0, 0, 0), test::rgbEntry(9, 9, 9)}
                        : std::vector<RGBQUAD>{})
      .build();
}
std::vector<std::uint8_t> iconOfPngRow(int side) {
  test::IcoEntry entry;
  entry.width = 0;
  entry.height = 1;
  entry.bitCount = 32;
  entry.data = pngRow(side);
  test::IcoBuilder icon;
  icon.entry(entry);
  return icon.build();
}

const SourceCap kSourceCaps[] = {
    {"PngSide", pngRow, 16384, "PNG picture is larger than 16384 pixels on a side"},
    // Over the pixel cap is over a limit of ours, not a damaged PNG.
    {"PngPixels", pngRow, 64, "Image of 65 x 1 pixels is over the limit of 64 pixels", 64},
    {"BitmapPixels", [](int side) { return bitmapRow(side, 24); }, 64,
     "Image of 65 x 1 pixels is over the limit of 64 pixels", 64},
    // One bit a pixel takes 12 bytes of its own, but 260 as RGBA.
    {"BitmapRgbaStorage", [](int side) { return bitmapRow(side, 1); }, 64, "Cannot allocate memory",
     limits::kDefaultMaxPixels, 256},
    // The PNG images inside icons keep the icon reader's cap.
    {"IconPngImageSide", iconOfPngRow, 4096,
     "Image of 4097 x 1 pixels is over the limit of 4096 pixels a side"},
};

INSTANTIATE_TEST_SUITE_P(Sources, SourceCaps, testing::ValuesIn(kSourceCaps),
                         [](const testing::TestParamInfo<SourceCap>& c) { return c.param.name; });

}  // namespace
}  // namespace tarvello
