// Bitmap files decoded straight to RGBA: each header, depth, compression and row order,
// short files and short tables, the alpha mask, and each refusal with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/BmpRead.h"
#include "codecs/png/Png.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// A 32-bit mask stored into a built file's header at `at`, where the builder has no field.
void putMaskAt(Bytes& file, std::size_t at, std::uint32_t mask) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(mask >> (8 * i));
}
// The alpha mask's place in the file: after the file header and the 52 bytes before it.
constexpr std::size_t kAlphaMaskAt = 14 + 52;

const RGBQUAD kRed = test::rgbEntry(255, 0, 0);
const RGBQUAD kBlue = test::rgbEntry(0, 0, 255);
const RGBQUAD kTeal = test::rgbEntry(10, 20, 30);
const RGBQUAD kPlum = test::rgbEntry(40, 50, 60);
const RGBQUAD kSand = test::rgbEntry(200, 190, 120);

Rgba opaque(const RGBQUAD& q) { return {q.rgbRed, q.rgbGreen, q.rgbBlue, 255}; }
constexpr Rgba kBlack{0, 0, 0, 255};

struct Variant {
  const char* name;
  std::function<Bytes()> file;
  int width;
  int height;
  std::vector<Rgba> pixels;  // top row first
};
void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

class BmpVariant : public testing::TestWithParam<Variant> {};

TEST_P(BmpVariant, DecodesToItsPixels) {
  const RgbaImage image = decodeBmp(GetParam().file(), limits::Limits::inForce());
  ASSERT_EQ(image.width, GetParam().width);
  ASSERT_EQ(image.height, GetParam().height);
  std::vector<Rgba> pixels(image.rgba.size() / 4);
  std::memcpy(pixels.data(), image.rgba.data(), image.rgba.size());
  EXPECT_EQ(pixels, GetParam().pixels);
}

const Variant kVariants[] = {
    // Nine pixels run into a second byte, leftmost pixel in the high bit.
    {"OneBitAcrossTwoBytes",
     [] {
       return test::BmpBuilder()
           .width(9)
           .bits(1)
           .colors({kRed, kBlue})
           .pixels({0b10100000, 0b10000000, 0, 0})
           .build();
     },
     9,
     1,
     {opaque(kBlue), opaque(kRed), opaque(kBlue), opaque(kRed), opaque(kRed), opaque(kRed),
      opaque(kRed), opaque(kRed), opaque(kBlue)}},
    // Two entries for sixteen indexes: index 5 has no colour and is black.
    {"FourBitsTableShorterThanItsIndexes",
     [] {
       return test::BmpBuilder()
           .width(3)
           .bits(4)
           .clrUsed(2)
           .colors({kTeal, kPlum})
           .pixels({0x01, 0x50, 0, 0})
           .build();
     },
     3,
     1,
     {opaque(kTeal), opaque(kPlum), kBlack}},
    {"EightBitsBottomUp",
     [] {
       return test::BmpBuilder()
           .height(2)
           .bits(8)
           .clrUsed(2)
           .colors({kTeal, kPlum})
           .pixels({0, 0, 0, 0, 1, 0, 0, 0})
           .build();
     },
     1,
     2,
     {opaque(kPlum), opaque(kTeal)}},
    {"EightBitsTopDown",
     [] {
       return test::BmpBuilder()
           .height(-2)
           .bits(8)
           .clrUsed(2)
           .colors({kTeal, kPlum})
           .pixels({0, 0, 0, 0, 1, 0, 0, 0})
           .build();
     },
     1,
     2,
     {opaque(kTeal), opaque(kPlum)}},
    // The core header's table has three bytes an entry.
    {"CoreHeader",
     [] {
       return test::BmpBuilder()
           .header(12)
           .width(2)
           .bits(1)
           .colors({kSand, kPlum})
           .pixels({0b01000000, 0, 0, 0})
           .build();
     },
     2,
     1,
     {opaque(kSand), opaque(kPlum)}},
    // 16 bits without fields are 5-5-5.
    {"SixteenBits555",
     [] {
       return test::BmpBuilder().width(2).bits(16).pixels({0xFF, 0x7F, 0x1F, 0x00}).build();
     },
     2,
     1,
     {{255, 255, 255, 255}, {0, 0, 255, 255}}},
    // The masks follow a 40-byte header; green's 6 bits scale 32 to 130.
    {"SixteenBits565AfterThePlainHeader",
     [] {
       return test::BmpBuilder()
           .width(2)
           .bits(16)
           .compression(BI_BITFIELDS)
           .masks(0xF800, 0x07E0, 0x001F)
           .pixels({0x00, 0xF8, 0x00, 0x04})
           .build();
     },
     2,
     1,
     {{255, 0, 0, 255}, {0, 130, 0, 255}}},
    // Rows of six bytes padded to eight.
    {"TwentyFourBitsPaddedRows",
     [] {
       return test::BmpBuilder()
           .width(2)
           .height(2)
           .bits(24)
           .pixels({3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0})
           .build();
     },
     2,
     2,
     {{7, 8, 9, 255}, {10, 11, 12, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}}},
    // The fourth byte of a BI_RGB pixel is no alpha.
    {"ThirtyTwoBitsFourthByteIgnored",
     [] {
       return test::BmpBuilder().bits(32).pixels({30, 20, 10, 0x40}).build();
     },
     1,
     1,
     {{10, 20, 30, 255}}},
    // A version-4 header's alpha mask at 16 bits: alpha 8 of 15 is 136.
    {"SixteenBits4444WithAlpha",
     [] {
       Bytes file = test::BmpBuilder()
                        .header(108)
                        .bits(16)
                        .compression(BI_BITFIELDS)
                        .masks(0x0F00, 0x00F0, 0x000F)
                        .pixels({0x00, 0x8F, 0, 0})
                        .build();
       putMaskAt(file, kAlphaMaskAt, 0xF000);
       return file;
     },
     1,
     1,
     {{255, 0, 0, 136}}},
    // Without bit fields a version-5 header's alpha mask means nothing.
    {"AlphaMaskWithoutBitFieldsIsIgnored",
     [] {
       Bytes file = test::BmpBuilder().header(124).bits(32).pixels({30, 20, 10, 0x40}).build();
       putMaskAt(file, kAlphaMaskAt, 0xFF000000);
       return file;
     },
     1,
     1,
     {{10, 20, 30, 255}}},
    // A run of four, then three pixels given one by one (padded to a word); the fourth
    // pixel of the top row is never set and keeps entry 0. The data is longer than the
    // picture's 8 bytes uncompressed, so biSizeImage gives its length.
    {"RunLength8",
     [] {
       return test::BmpBuilder()
           .width(4)
           .height(2)
           .bits(8)
           .compression(BI_RLE8)
           .sizeImage(12)
           .clrUsed(3)
           .colors({kTeal, kPlum, kSand})
           .pixels({4, 1, 0, 0, 0, 3, 2, 0, 2, 0, 0, 1})
           .build();
     },
     4,
     2,
     {opaque(kSand), opaque(kTeal), opaque(kSand), opaque(kTeal), opaque(kPlum), opaque(kPlum),
      opaque(kPlum), opaque(kPlum)}},
    // A run of three alternates the two indexes of its byte.
    {"RunLength4",
     [] {
       return test::BmpBuilder()
           .width(3)
           .bits(4)
           .compression(BI_RLE4)
           .clrUsed(3)
           .colors({kTeal, kPlum, kSand})
           .pixels({3, 0x12, 0, 1})
           .build();
     },
     3,
     1,
     {opaque(kPlum), opaque(kSand), opaque(kPlum)}},
    // The file ends after the bottom row: the top row reads as zeros.
    {"PixelsCutShortReadAsZero",
     [] {
       return test::BmpBuilder().height(2).bits(24).pixels({3, 2, 1, 0}).build();
     },
     1,
     2,
     {kBlack, {1, 2, 3, 255}}},
    // biSizeImage names one row of two: only it is read.
    {"SizeImageLimitsThePixelsRead",
     [] {
       return test::BmpBuilder()
           .height(2)
           .bits(24)
           .sizeImage(4)
           .pixels({3, 2, 1, 0, 6, 5, 4, 0})
           .build();
     },
     1,
     2,
     {kBlack, {1, 2, 3, 255}}},
    // bfOffBits points past a gap after the table.
    {"GapBeforeThePixels",
     [] {
       return test::BmpBuilder().bits(24).gap(6).pixels({3, 2, 1, 0}).build();
     },
     1,
     1,
     {{1, 2, 3, 255}}},
};

INSTANTIATE_TEST_SUITE_P(Built, BmpVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& v) { return v.param.name; });

// How decoding ends: "ok", or the failure's kind and message (EOSError by its code).
std::string decodeOutcome(const Bytes& bytes) {
  return test::readOutcome([&] { decodeBmp(bytes, limits::Limits::inForce()); });
}

struct Refusal {
  const char* name;
  std::function<Bytes()> file;
  std::string outcome;
  std::int64_t maxPixels = limits::kDefaultMaxPixels;
  std::int64_t maxStorage = limits::kMaxStorageBytes;
};
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

// Lowers the storage cap for one test, so a small picture stands for a huge one.
class ScopedMaxStorage {
 public:
  explicit ScopedMaxStorage(std::int64_t bytes) : previous_(limits::maxStorageBytes()) {
    limits::setMaxStorageBytes(bytes);
  }
  ~ScopedMaxStorage() { limits::setMaxStorageBytes(previous_); }
  ScopedMaxStorage(const ScopedMaxStorage&) = delete;
  ScopedMaxStorage& operator=(const ScopedMaxStorage&) = delete;

 private:
  std::int64_t previous_;
};

class BmpRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BmpRefusal, FailsWithItsKindAndMessage) {
  const limits::ScopedMaxPixels pixels(GetParam().maxPixels);
  const ScopedMaxStorage storage(GetParam().maxStorage);
  EXPECT_EQ(decodeOutcome(GetParam().file()), GetParam().outcome);
}

const std::string kNotValid = "EInvalidGraphic: Bitmap image is not valid";
const std::string kReadError = "EReadError: Stream read error";

Bytes square(int side, int bits, std::uint32_t compression = BI_RGB) {
  return test::BmpBuilder()
      .width(side)
      .height(side)
      .bits(static_cast<std::uint16_t>(bits))
      .compression(compression)
      .colors(bits <= 8 ? std::vector<RGBQUAD>(std::size_t{1} << bits) : std::vector<RGBQUAD>{})
      .pixels({0, 1})
      .build();
}

const Refusal kRefusals[] = {
    {"EmptyFile", [] { return Bytes{}; }, kNotValid},
    {"NotBM", [] { return test::BmpBuilder().type(0x4142).build(); }, kNotValid},
    {"HeaderCutShort",
     [] {
       Bytes file = test::BmpBuilder().build();
       file.resize(20);
       return file;
     },
     kReadError},
    // Eight bits and no colour count: 256 entries are due, two are there.
    {"TableCutShort",
     [] {
       return test::BmpBuilder().bits(8).colors({kRed, kBlue}).pixels({0}).build();
     },
     kReadError},
    {"BitFieldsAt24Bits",
     [] {
       return test::BmpBuilder()
           .header(52)
           .bits(24)
           .compression(BI_BITFIELDS)
           .masks(0xFF0000, 0xFF00, 0xFF)
           .pixels({0, 0, 0, 0})
           .build();
     },
     kNotValid},
    {"RunLengthTopDown",
     [] {
       return test::BmpBuilder()
           .height(-1)
           .bits(8)
           .compression(BI_RLE8)
           .clrUsed(1)
           .colors({kRed})
           .pixels({0, 1})
           .build();
     },
     kNotValid},
    {"RunLength8AtFourBits",
     [] {
       return test::BmpBuilder()
           .bits(4)
           .compression(BI_RLE8)
           .clrUsed(1)
           .colors({kRed})
           .pixels({0, 1})
           .build();
     },
     kNotValid},
    {"JpegCompression",
     [] {
       return test::BmpBuilder().compression(4).pixels({0, 0, 0, 0}).build();
     },
     kNotValid},
    {"OverThePixelCap", [] { return test::BmpBuilder().width(65).bits(24).build(); },
     "EInvalidGraphic: Image of 65 x 1 pixels is over the limit of 64 pixels", 64},
    // 12 KiB of its own over a 4 KiB cap: refused as storage of its layout would be.
    {"OwnStorageOverTheCap", [] { return square(64, 24); }, "EOSError 12",
     limits::kDefaultMaxPixels, 4096},
    // Run-length pixels are weighed at the 32 bits they are decoded to.
    {"RunLengthOverTheCap", [] { return square(32, 8, BI_RLE8); }, "EOSError 12",
     limits::kDefaultMaxPixels, 4000},
    // 512 bytes of its own but 16 KiB as RGBA.
    {"RgbaOverTheCap", [] { return square(64, 1); }, "EOutOfResources 12",
     limits::kDefaultMaxPixels, 4096},
};

INSTANTIATE_TEST_SUITE_P(Built, BmpRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& r) { return r.param.name; });

TEST(BmpConfigRead, AlphaMaskOnlyFromLongHeadersWithBitFields) {
  auto withAlpha = [](std::uint32_t header, std::uint16_t bits, std::uint32_t compression) {
    Bytes file = test::BmpBuilder()
                     .header(header)
                     .bits(bits)
                     .compression(compression)
                     .masks(0xFF0000, 0xFF00, 0xFF)
                     .pixels({0, 0, 0, 0})
                     .build();
    if (header >= 56) putMaskAt(file, kAlphaMaskAt, 0xFF000000);
    MemoryStream stream(file);
    const BmpConfig config = readBmpConfig(stream, limits::Limits::inForce());
    // The stream is left at the pixels, wherever the header ends.
    EXPECT_EQ(stream.position(), file.size() - 4) << header;
    return config.alphaMask;
  };
  EXPECT_EQ(withAlpha(56, 32, BI_BITFIELDS), 0xFF000000u);
  EXPECT_EQ(withAlpha(124, 16, BI_BITFIELDS), 0xFF000000u);
  EXPECT_EQ(withAlpha(52, 32, BI_BITFIELDS), 0u);
  EXPECT_EQ(withAlpha(124, 32, BI_RGB), 0u);
  EXPECT_EQ(withAlpha(124, 24, BI_BITFIELDS), 0u);
}

TEST(BmpAlpha, KeptFromTheMaskAndOpaqueWithoutOne) {
  // Two pixels, 32 bits with bit fields and a version-5 header: alpha 0x40 and 0xFF.
  auto bitmap = [](std::uint32_t alphaMask) {
    Bytes file = test::BmpBuilder()
                     .header(124)
                     .width(2)
                     .height(1)
                     .bits(32)
                     .compression(BI_BITFIELDS)
                     .masks(0x00FF0000, 0x0000FF00, 0x000000FF)
                     .pixels({30, 20, 10, 0x40, 3, 2, 1, 0xFF})
                     .build();
    putMaskAt(file, kAlphaMaskAt, alphaMask);
    return file;
  };
  EXPECT_EQ(decodeBmp(bitmap(0xFF000000), limits::Limits::inForce()).rgba,
            (Bytes{10, 20, 30, 0x40, 1, 2, 3, 0xFF}));
  EXPECT_EQ(decodeBmp(bitmap(0), limits::Limits::inForce()).rgba,
            (Bytes{10, 20, 30, 255, 1, 2, 3, 255}));
}

// The BMP Suite's alpha bitmaps against the reference pictures that come with them.
struct SuiteFile {
  std::string bitmap;
  std::string reference;
};
void PrintTo(const SuiteFile& file, std::ostream* out) { *out << file.bitmap; }

class SuiteAlphaBitmaps : public testing::TestWithParam<SuiteFile> {};

TEST_P(SuiteAlphaBitmaps, MatchTheirReferencePictures) {
  const RgbaImage ours =
      decodeBmp(test::readFile(test::corpusFile("bmpsuite/q/" + GetParam().bitmap + ".bmp")),
                limits::Limits::inForce());
  const Bytes png =
      test::readFile(test::corpusFile("bmpsuite-ref/" + GetParam().reference + ".png"));
  const RgbaImage reference = decodePng(png, png.size(), limits::Limits::inForce());
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);
  // The references keep more than 8 bits of some channels; ours are rounded to 8.
  for (std::size_t i = 0; i < ours.rgba.size(); ++i) {
    // The references show a pixel of no opacity as transparent black, whatever its colour.
    if (reference.rgba[i - i % 4 + 3] == 0 && i % 4 != 3) continue;
    ASSERT_LE(std::abs(ours.rgba[i] - reference.rgba[i]), 1)
        << "pixel " << i / 4 % 127 << "," << i / 4 / 127 << " channel " << i % 4;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SuiteAlphaBitmaps,
                         testing::Values(SuiteFile{"rgba32-1", "rgba32"},
                                         SuiteFile{"rgba32-2", "rgba32"},
                                         SuiteFile{"rgba32h56", "rgba32"},
                                         SuiteFile{"rgba32-1010102", "rgba32-1010102"},
                                         SuiteFile{"rgba32-61754", "rgba32-61754"},
                                         SuiteFile{"rgba32-81284", "rgba32-81284"},
                                         SuiteFile{"rgba16-4444", "rgba16-4444"}),
                         [](const testing::TestParamInfo<SuiteFile>& file) {
                           std::string id = file.param.bitmap;
                           std::replace(id.begin(), id.end(), '-', '_');
                           return id;
                         });

}  // namespace
}  // namespace tarvello
