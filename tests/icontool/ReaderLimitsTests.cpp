// The RGBA readers work under the caps they are handed, not under the process-wide ones:
// two calls in one process with different caps come out differently, and neither call
// reads or changes what the process has in force.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/BmpRead.h"
#include "codecs/ico/Directory.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/Png.h"
#include "icontool/Sources.h"
#include "support/BmpBuilder.h"
#include "support/IcoBuilder.h"

namespace tarvello {
namespace {

constexpr int kSide = 64;  // 4096 pixels, over a cap of 1000 and far within the default

std::vector<std::uint8_t> png() {
  return test::pngStream(kSide, kSide,
                         std::vector<Argb>(static_cast<std::size_t>(kSide * kSide), 0xFF336699));
}

std::vector<std::uint8_t> bitmapIcon() {
  return test::IcoBuilder().image(test::DibImage(kSide, kSide, 32).fill(0xFF336699)).build();
}

std::vector<std::uint8_t> pngIcon() {
  test::IcoEntry entry;
  entry.width = kSide;
  entry.height = kSide;
  entry.bitCount = 32;
  entry.data = png();
  return test::IcoBuilder().entry(entry).build();
}

struct ReaderCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  // The picture the reader makes of the file under the caps given.
  std::function<RgbaImage(const std::vector<std::uint8_t>&, const limits::Limits&)> read;
};
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

RgbaImage onlyPicture(const Art& art) {
  if (art.pictures.size() != 1) throw std::runtime_error("not one picture");
  return art.pictures[0];
}

const ReaderCase kReaders[] = {
    {"png", png,
     [](const std::vector<std::uint8_t>& f, const limits::Limits& caps) {
       return decodePng(f, f.size(), caps);
     }},
    {"bmp", [] { return test::BmpBuilder().width(kSide).height(kSide).bits(24).build(); },
     [](const std::vector<std::uint8_t>& f, const limits::Limits& caps) {
       return decodeBmp(f, caps);
     }},
    {"icoBitmapEntry", bitmapIcon,
     [](const std::vector<std::uint8_t>& f, const limits::Limits& caps) {
       return decodeIconEntryRgba(f, readIconEntry(f, 0), caps);
     }},
    {"icoPngEntry", pngIcon,
     [](const std::vector<std::uint8_t>& f, const limits::Limits& caps) {
       return decodeIconEntryRgba(f, readIconEntry(f, 0), caps);
     }},
    {"makeSourcePng", png,
     [](const std::vector<std::uint8_t>& f, const limits::Limits& caps) {
       return onlyPicture(readArt(f, caps));
     }},
    {"makeSourceBmp", [] { return test::BmpBuilder().width(kSide).height(kSide).bits(24).build(); },
     [](const std::vector<std::uint8_t>& f, const limits::Limits& caps) {
       return onlyPicture(readArt(f, caps));
     }},
};

class ReaderLimits : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderLimits, TwoCallsUnderDifferentCapsInOneProcess) {
  const std::vector<std::uint8_t> file = GetParam().file();
  const std::int64_t processCap = limits::maxPixels();
  const std::int64_t processStorage = limits::maxStorageBytes();
  limits::Limits tight;
  tight.maxPixels = 1000;

  try {
    GetParam().read(file, tight);
    ADD_FAILURE() << "a picture over the cap it was handed was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), "Image of 64 x 64 pixels is over the limit of 1000 pixels");
  }
  const RgbaImage image = GetParam().read(file, limits::Limits{});
  EXPECT_EQ(image.width, kSide);
  EXPECT_EQ(image.height, kSide);
  EXPECT_EQ(limits::maxPixels(), processCap);
  EXPECT_EQ(limits::maxStorageBytes(), processStorage);
}

TEST_P(ReaderLimits, ProcessWideCapsDoNotReachTheReader) {
  const std::vector<std::uint8_t> file = GetParam().file();
  const limits::ScopedMaxPixels lowered(1000);
  const RgbaImage image = GetParam().read(file, limits::Limits{});
  EXPECT_EQ(image.width, kSide);
  // The value taken from the process at the edge carries its caps down.
  EXPECT_THROW(GetParam().read(file, limits::Limits::inForce()), EInvalidGraphic);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderLimits, testing::ValuesIn(kReaders),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ReaderLimits, InForceIsTheProcessWideSettings) {
  const limits::ScopedMaxPixels lowered(1234);
  const limits::Limits caps = limits::Limits::inForce();
  EXPECT_EQ(caps.maxPixels, 1234);
  EXPECT_EQ(caps.maxStorageBytes, limits::maxStorageBytes());
  EXPECT_EQ(caps.maxPngSide, limits::kMaxPngDimension);
  EXPECT_EQ(caps.maxPngSourceSide, limits::kMaxPngSourceDimension);
}

// A PNG inside an icon is held to the icon side cap, a PNG source to the source side cap,
// both as the value says.
TEST(ReaderLimits, PngSideCapsComeFromTheValue) {
  const std::vector<std::uint8_t> file = png();
  limits::Limits narrow;
  narrow.maxPngSide = kSide - 1;
  try {
    decodePng(file, file.size(), narrow);
    ADD_FAILURE() << "a PNG wider than its side cap was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), limits::overSideLimitText(kSide, kSide, kSide - 1));
  }
  // A source is weighed against the source side, not the icon side.
  EXPECT_EQ(readPngRgba(file, narrow).width, kSide);
  narrow.maxPngSourceSide = kSide - 1;
  try {
    readPngRgba(file, narrow);
    ADD_FAILURE() << "a PNG source wider than its side cap was read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), pngTooLargeText(kSide - 1));
  }
}

}  // namespace
}  // namespace tarvello
