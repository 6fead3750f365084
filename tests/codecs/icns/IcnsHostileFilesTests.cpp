// The macOS icon files kept with the fuzz target (fuzz/seeds/FuzzIcns, made by
// fuzz/make-icns-seeds): each one is read as make reads a source, into its sides or a
// failure with its own message, and inspected without failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/Errors.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsRead.h"
#include "icontool/IcnsCheck.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

struct Hostile {
  const char* file;
  // The message it fails with, or the sides it reads as ("16 32 48 128").
  std::string outcome;
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.file; }

class IcnsHostileFile : public testing::TestWithParam<Hostile> {};

TEST_P(IcnsHostileFile, ReadsIntoItsSidesOrFailsWithItsMessage) {
  const std::filesystem::path path =
      std::filesystem::path(TARVELLO_SOURCE_DIR) / "fuzz/seeds/FuzzIcns" / GetParam().file;
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::vector<std::uint8_t> file = test::readFile(path.string());
  std::string outcome;
  try {
    for (const RgbaImage& picture : decodeIcnsPictures(file, {})) {
      ASSERT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
      outcome += (outcome.empty() ? "" : " ") + std::to_string(picture.width);
    }
  } catch (const Exception& failure) {
    outcome = failure.message();
  }
  EXPECT_EQ(outcome, GetParam().outcome);
  // The inspection reads every file to its end and names at least one finding for each
  // that does not read.
  const IcnsInspection inspection = inspectIcns(file, {});
  if (outcome.empty() || !std::isdigit(static_cast<unsigned char>(outcome[0]))) {
    EXPECT_FALSE(inspection.findings.empty());
  }
}

const std::string kOverSide =
    "Image of 1025 x 1025 pixels is over the limit of 1024 pixels a side";

INSTANTIATE_TEST_SUITE_P(
    Files, IcnsHostileFile,
    testing::Values(
        Hostile{"sound-classic.icns", "16 32 48 128"}, Hostile{"sound-png.icns", "128"},
        Hostile{"sound-argb.icns", "16"}, Hostile{"declared-length-huge.icns", kIcnsNotValid},
        Hostile{"element-length-huge.icns", kIcnsNotValid},
        Hostile{"element-length-zero.icns", kIcnsNotValid},
        Hostile{"runs-past-data.icns", kIcnsImageNotValid},
        Hostile{"runs-past-channel.icns", kIcnsImageNotValid},
        Hostile{"argb-runs-past-channel.icns", kIcnsImageNotValid},
        Hostile{"it32-without-prefix.icns", kIcnsImageNotValid},
        Hostile{"png-claims-65535.icns",
                "Image of 65535 x 65535 pixels is over the limit of 1024 pixels a side"},
        Hostile{"png-over-side.icns", kOverSide},
        Hostile{"png-many-large.icns", icnsOverBudgetText()},
        // Forty images of one type: one is decoded.
        Hostile{"png-repeated-type.icns", "1024"},
        Hostile{"jpeg2000-only.icns", kIcnsJpeg2000NotRead},
        Hostile{"indexed-only.icns", kIcnsIndexedNotRead},
        // The dark appearance's nested family is passed over; the file's own image is read.
        Hostile{"dark-nested.icns", "16"}),
    [](const testing::TestParamInfo<Hostile>& c) {
      std::string name;
      for (const char ch : std::string(c.param.file)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      }
      return name;
    });

}  // namespace
}  // namespace tarvello
