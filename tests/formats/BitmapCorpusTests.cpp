// The public BMP files: BMP Suite pictures decode to their references, and every odd or
// damaged file either reads or fails with one of the reader's own messages.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "codecs/bmp/BmpRead.h"
#include "formats/Bitmap.h"
#include "graphics/Display.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// FNV-1a 64 over the picture's 0xAARRGGBB pixels, rows from the top, each pixel's bytes
// lowest first.
std::uint64_t pictureChecksum(const Surface& surface) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::vector<Argb>& row : test::pictureRows(surface)) {
    for (Argb pixel : row) {
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (pixel >> shift) & 0xFF;
        hash *= 0x100000001b3ull;
      }
    }
  }
  return hash;
}

struct CorpusPicture {
  const char* file;  // under bmpsuite/
  int width;
  int height;
  std::uint64_t checksum;
};

void PrintTo(const CorpusPicture& c, std::ostream* out) { *out << c.file; }

// Each checksum was taken once the picture had been compared pixel for pixel with the
// suite's reference PNG (in bmpsuite-ref/) and found equal, except where noted.
// Run-length pictures are device layout at depth 32 and match their DIB twins.
constexpr std::uint64_t kPal8 = 0x6d129aaf9a912d10ull;
constexpr std::uint64_t kRgb24 = 0x0522323945161fd3ull;
constexpr std::uint64_t kRgb16 = 0x114e746379535b0eull;
constexpr std::uint64_t kRgb565 = 0x78644b7cb6585792ull;
constexpr std::uint64_t kRgba32 = 0xd47b183b67958845ull;

const CorpusPicture kPictures[] = {
    {"g/pal1.bmp", 127, 64, 0x5b87dcabe9e9f525ull},
    {"g/pal1wb.bmp", 127, 64, 0x5b87dcabe9e9f525ull},
    {"g/pal1bg.bmp", 127, 64, 0xfd9a58bbe8e567e5ull},
    {"g/pal4.bmp", 127, 64, 0x2585933a50462a05ull},
    {"g/pal4gs.bmp", 127, 64, 0x24f5e32400e8e986ull},
    {"g/pal4rle.bmp", 127, 64, 0x2585933a50462a05ull},
    {"g/pal8.bmp", 127, 64, kPal8},
    {"g/pal8-0.bmp", 127, 64, kPal8},
    {"g/pal8gs.bmp", 127, 64, 0xd4cb3e0edabc7a5bull},
    {"g/pal8nonsquare.bmp", 127, 32, 0xc8171cd41a120bc0ull},  // the editor's reference
    {"g/pal8os2.bmp", 127, 64, kPal8},
    {"g/pal8rle.bmp", 127, 64, kPal8},
    {"g/pal8topdown.bmp", 127, 64, kPal8},
    {"g/pal8v4.bmp", 127, 64, kPal8},
    {"g/pal8v5.bmp", 127, 64, kPal8},
    {"g/pal8w124.bmp", 124, 61, 0x30b59376c73e8f81ull},
    {"g/pal8w125.bmp", 125, 62, 0xe8e5fab6226f6b93ull},
    {"g/pal8w126.bmp", 126, 63, 0xd92abe210139e921ull},
    {"g/rgb16.bmp", 127, 64, kRgb16},
    {"g/rgb16bfdef.bmp", 127, 64, kRgb16},
    {"g/rgb16-565.bmp", 127, 64, kRgb565},
    {"g/rgb16-565pal.bmp", 127, 64, kRgb565},
    {"g/rgb24.bmp", 127, 64, kRgb24},
    {"g/rgb24pal.bmp", 127, 64, kRgb24},
    {"g/rgb32.bmp", 127, 64, kRgb24},
    {"g/rgb32bf.bmp", 127, 64, kRgb24},
    {"g/rgb32bfdef.bmp", 127, 64, kRgb24},
    // Pixels after a gap that bfOffBits points past.
    {"q/pal8offs.bmp", 127, 64, kPal8},
    {"q/pal8oversizepal.bmp", 127, 64, kPal8},
    {"q/pal8os2-hs.bmp", 127, 64, kPal8},
    {"q/pal8os2-sz.bmp", 127, 64, kPal8},
    {"q/pal8os2v2.bmp", 127, 64, kPal8},
    {"q/pal8os2v2-sz.bmp", 127, 64, kPal8},
    {"q/pal8os2v2-40sz.bmp", 127, 64, kPal8},
    // Pixels that run-length data never sets keep colour-table entry 0 (the "-0" references).
    {"q/pal4rlecut.bmp", 127, 64, 0x6fad2180079251e5ull},
    {"q/pal4rletrns.bmp", 127, 64, 0xa113c4d6a3188815ull},
    {"q/pal8rlecut.bmp", 127, 64, 0x5ed77414141dc99eull},
    {"q/pal8rletrns.bmp", 127, 64, 0x899e2936b90febccull},
    {"q/rgb16-231.bmp", 127, 64, 0x32d5b9b527f105f8ull},
    {"q/rgb16-3103.bmp", 127, 64, 0x8f78bae8648aaf76ull},
    {"q/rgb16faketrns.bmp", 127, 64, kRgb16},
    {"q/rgb24largepal.bmp", 127, 64, kRgb24},
    {"q/rgb24lprof.bmp", 127, 64, kRgb24},
    {"q/rgb24prof.bmp", 127, 64, kRgb24},
    {"q/rgb32fakealpha.bmp", 127, 64, kRgb24},
    {"q/rgb32h52.bmp", 127, 64, kRgb24},
    {"q/rgb32-xbgr.bmp", 127, 64, kRgb24},
    {"q/rgb32-7187.bmp", 127, 64, 0x5912ecf705da834aull},
    // Alpha is not read: these equal their references wherever those are opaque.
    {"q/rgba16-1924.bmp", 127, 64, 0x33d1879098cc575cull},
    {"q/rgba16-4444.bmp", 127, 64, 0x9b16ca6c2f9fe479ull},
    {"q/rgba16-5551.bmp", 127, 64, kRgb16},
    {"q/rgba32-1.bmp", 127, 64, kRgba32},
    {"q/rgba32-2.bmp", 127, 64, kRgba32},
    {"q/rgba32-1010102.bmp", 127, 64, kRgba32},
    {"q/rgba32-81284.bmp", 127, 64, kRgba32},
    {"q/rgba32-61754.bmp", 127, 64, 0xea1df6d6281d3d74ull},
    {"q/rgba32h56.bmp", 127, 64, kRgba32},
};

class BitmapCorpusPicture : public testing::TestWithParam<CorpusPicture> {};

TEST_P(BitmapCorpusPicture, DecodesToItsReference) {
  // Run-length pictures decode at the display depth; the checksums are of depth 32.
  ScopedDisplay display(Display{});
  TBitmap bitmap;
  bitmap.LoadFromFile(test::corpusFile(std::string("bmpsuite/") + GetParam().file));
  ASSERT_NE(bitmap.surface(), nullptr);
  EXPECT_EQ(bitmap.Width(), GetParam().width);
  EXPECT_EQ(bitmap.Height(), GetParam().height);
  EXPECT_EQ(pictureChecksum(*bitmap.surface()), GetParam().checksum);
}

INSTANTIATE_TEST_SUITE_P(Suite, BitmapCorpusPicture, testing::ValuesIn(kPictures),
                         [](const auto& c) {
                           std::string name = c.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

const std::string kReadError = "EReadError: Stream read error";
const std::string kNotValid = "EInvalidGraphic: Bitmap image is not valid";
// Claims of more pixels than the cap are refused as over our limit, not as broken files.
std::string overTheCap(const char* size) {
  return std::string("EInvalidGraphic: Image of ") + size +
         " pixels is over the limit of 134217728 pixels";
}

// The files that fail, and how. Every other file under the folders read in the test reads.
const std::map<std::string, std::string> kFailures = {
    // Two bits per pixel, Huffman, JPEG, PNG, 24-bit run-length, alpha bit fields (a
    // compression of Windows CE only) and 64 bits are layouts no storage has.
    {"bmpsuite/q/pal2.bmp", kNotValid},
    {"bmpsuite/q/pal2color.bmp", kNotValid},
    {"bmpsuite/q/pal1huffmsb.bmp", kNotValid},
    {"bmpsuite/q/rgb24jpeg.bmp", kNotValid},
    {"bmpsuite/q/rgb24png.bmp", kNotValid},
    {"bmpsuite/q/rgb24rle24.bmp", kNotValid},
    {"bmpsuite/q/rgba32abf.bmp", kNotValid},
    {"bmpsuite/q/rgba64.bmp", kNotValid},
    // A 16-byte OS/2 header is neither the core header nor an info header.
    {"bmpsuite/q/pal8os2v2-16.bmp", kNotValid},
    // A bitmap array ("BA"), not a bitmap file.
    {"bmpsuite/x/ba-bm.bmp", kNotValid},
    {"bmpsuite/b/badbitcount.bmp", kNotValid},
    // Colour counts far beyond the file: its colour table cannot be read whole.
    {"bmpsuite/b/badpalettesize.bmp", kReadError},
    {"bmpsuite/b/badplanes.bmp", kNotValid},
    {"bmpsuite/b/badwidth.bmp", kNotValid},
    {"bmpsuite/b/reallybig.bmp", overTheCap("3000000 x 2000000")},
    // Run-length data cannot run top-down (Windows refuses it; Wine departs).
    {"bmpsuite/b/rletopdown.bmp", kNotValid},
    {"bmp-extra/image-rs/bad/Bad_badbitcount.bmp", kNotValid},
    {"bmp-extra/image-rs/bad/Bad_clrsUsed.bmp", kReadError},
    {"bmp-extra/image-rs/bad/Bad_height.bmp", overTheCap("6 x 2147483647")},
    {"bmp-extra/image-rs/bad/Bad_reallybig.bmp", overTheCap("3000000 x 2000000")},
    {"bmp-extra/image-rs/bad/Bad_width.bmp", overTheCap("2147483647 x 6")},
};

TEST(BitmapCorpus, OddAndDamagedFilesReadOrFailWithTheirMessage) {
  const fs::path corpus = test::corpusDir();
  // Among those that read: b/shortfile and image-rs's Bad_shortfile end inside their
  // pixels, which is no failure; Bad_unusual_extend_buffer_usage is run-length data for a
  // picture within the limits, decoded as far as it goes; b/badrle* decode clipped.
  std::set<std::string> seen;
  for (const char* folder : {"bmpsuite/q", "bmpsuite/b", "bmpsuite/x", "bmp-extra/image-rs/bad"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus / folder)) {
      if (entry.path().extension() != ".bmp") continue;
      const std::string name = fs::relative(entry.path(), corpus).string();
      const auto failure = kFailures.find(name);
      const std::string expected = failure == kFailures.end() ? "ok" : failure->second;
      EXPECT_EQ(test::loadOutcome(test::readFile(entry.path().string())), expected) << name;
      seen.insert(name);
    }
  }
  for (const auto& [name, message] : kFailures) EXPECT_TRUE(seen.count(name)) << name;
}

// How the RGBA decoder ends, in the words of test::loadOutcome.
std::string rgbaOutcome(const std::vector<std::uint8_t>& bytes, RgbaImage& image) {
  return test::readOutcome([&] { image = decodeBmp(bytes, limits::Limits::inForce()); });
}

TEST(BitmapCorpus, RgbaDecoderReadsEveryFileAsTBitmapDoes) {
  // The make tool reads bitmaps straight to RGBA; it must take and refuse what the
  // window does, and give the colours the window shows (at depth 32, where run-length
  // pictures keep their colours exact), opaque unless the header gives an alpha mask.
  ScopedDisplay display(Display{});
  const fs::path corpus = test::corpusDir();
  int compared = 0;
  for (const char* folder : {"bmpsuite", "bmp-extra"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus / folder)) {
      if (entry.path().extension() != ".bmp") continue;
      const std::string name = fs::relative(entry.path(), corpus).string();
      const std::vector<std::uint8_t> bytes = test::readFile(entry.path().string());
      RgbaImage image;
      const std::string outcome = rgbaOutcome(bytes, image);
      ASSERT_EQ(outcome, test::loadOutcome(bytes)) << name;
      if (outcome != "ok") continue;

      MemoryStream stream(bytes);
      TBitmap bitmap;
      bitmap.LoadFromStream(stream);
      MemoryStream headers(bytes);
      const bool alpha = readBmpConfig(headers, limits::Limits::inForce()).alphaMask != 0;
      ASSERT_EQ(image.width, bitmap.Width()) << name;
      ASSERT_EQ(image.height, bitmap.Height()) << name;
      const std::vector<std::vector<Argb>> rows = test::pictureRows(*bitmap.surface());
      std::size_t at = 0;
      for (const std::vector<Argb>& row : rows) {
        for (const Argb pixel : row) {
          const Argb ours = makeArgb(image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], 0xFF);
          ASSERT_EQ(ours, pixel) << name << " pixel " << at / 4;
          if (!alpha) {
            ASSERT_EQ(image.rgba[at + 3], 255) << name << " pixel " << at / 4;
          }
          at += 4;
        }
      }
      ++compared;
    }
  }
  // The corpus holds well over a hundred bitmaps that read.
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace tarvello
