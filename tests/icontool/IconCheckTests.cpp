// The structural reading of icon and cursor files: one crafted file per defect, each giving
// exactly its own finding.
#include <gtest/gtest.h>

#include <cctype>

#include "icontool/IconCheck.h"
#include "base/Errors.h"
#include "support/IcoBuilder.h"
#include "support/InspectFixtures.h"

namespace tarvello {
namespace {

std::string kindText(FindingKind kind) { return std::to_string(static_cast<int>(kind)); }

TEST(IconInspect, SoundIconHasNothingToReportAndItsEntriesAreRead) {
  const std::vector<std::uint8_t> file = test::soundIcon();
  const IconInspection inspection = inspectIcon(file, IconKind::Icon);
  EXPECT_TRUE(inspection.findings.empty()) << inspection.findings.front().message;
  ASSERT_EQ(inspection.kind, IconKind::Icon);
  ASSERT_EQ(inspection.entries.size(), 3u);
  const EntryFacts& png = inspection.entries[2];
  EXPECT_EQ(png.claimedWidth, 256);
  EXPECT_EQ(png.format, ImageFormat::Png);
  EXPECT_EQ(png.imageSize, (ImageSize{256, 256}));
  EXPECT_EQ(png.bitsPerPixel, 32);
  EXPECT_EQ(png.entry.dwImageOffset, 5446u);
  EXPECT_EQ(inspection.entries[0].format, ImageFormat::Bitmap);
  EXPECT_EQ(inspection.entries[0].entry.dwBytesInRes, 1128u);
}

class BrokenIconFinding : public testing::TestWithParam<test::BrokenIcon> {};

TEST_P(BrokenIconFinding, GivesExactlyItsOwnFinding) {
  const test::BrokenIcon& icon = GetParam();
  const IconInspection inspection =
      inspectIcon(icon.bytes, kindFromName(icon.name + icon.extension));
  ASSERT_EQ(inspection.findings.size(), 1u) << [&] {
    std::string all;
    for (const Finding& f : inspection.findings) all += f.message + "\n";
    return all;
  }();
  const Finding& finding = inspection.findings.front();
  EXPECT_EQ(kindText(finding.kind), kindText(icon.kind));
  EXPECT_EQ(finding.message, icon.message);
  EXPECT_EQ(inspection.hasErrors(), severityOf(icon.kind) == Severity::Error);
  EXPECT_EQ(inspection.hasWarnings(), severityOf(icon.kind) == Severity::Warning);
}

INSTANTIATE_TEST_SUITE_P(OnePerDefect, BrokenIconFinding, testing::ValuesIn(test::brokenIcons()),
                         [](const testing::TestParamInfo<test::BrokenIcon>& c) {
                           std::string name = c.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(IconInspect, EveryKindOfFindingHasItsFixture) {
  std::vector<bool> covered(static_cast<std::size_t>(FindingKind::BitCountMismatch) + 1);
  for (const test::BrokenIcon& icon : test::brokenIcons()) {
    covered.at(static_cast<std::size_t>(icon.kind)) = true;
  }
  for (std::size_t kind = 0; kind < covered.size(); ++kind) {
    EXPECT_TRUE(covered[kind]) << "no fixture for finding kind " << kind;
  }
}

TEST(IconInspect, HostileDirectoriesAreReadWithoutTrustingTheirFields) {
  // 65535 entries claimed in a file of one, with an offset and a length near 2^32: the
  // entries that are not in the file are not read, and nothing is made from the claims.
  test::IcoEntry huge;
  huge.data = {1, 2, 3, 4};
  huge.bytesInRes = 0xFFFFFFF0;
  huge.imageOffset = 0xFFFFFFF0;
  const std::vector<std::uint8_t> file = test::IcoBuilder().count(65535).entry(huge).build();
  const IconInspection inspection = inspectIcon(file, std::nullopt);
  ASSERT_EQ(inspection.findings.size(), 1u);
  EXPECT_EQ(inspection.findings[0].kind, FindingKind::DirectoryPastEnd);
  EXPECT_EQ(inspection.entries.size(), 1u);
  EXPECT_EQ(inspection.declaredCount, 65535);
  // One entry claiming nearly 4 GiB, one whose bitmap header claims a width of 2^31 - 1.
  huge.imageOffset.reset();
  test::IcoEntry wide;
  wide.data = test::DibImage(1, 1, 32).build();
  wide.data[4] = wide.data[5] = wide.data[6] = 0xFF;
  wide.data[7] = 0x7F;
  const IconInspection two =
      inspectIcon(test::IcoBuilder().entry(huge).entry(wide).build(), std::nullopt);
  // The first entry's present bytes are the second one's image, so they are read as it.
  std::vector<std::string> messages;
  for (const Finding& f : two.findings) messages.push_back(f.message);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "entry 0: its 4294967280 bytes at offset 38 run past the end of the file, which "
                "holds 90",
                "entry 0: the bitmap header's height is 2147483647, not twice the picture's 32",
                "entry 1: the directory says 32x32, the bitmap header 2147483647x1 (a side above "
                "256 cannot be stored in the directory)",
                "entry 1: the directory gives it 48 bytes, its image needs 8858370084",
                "entry 1: its data overlaps the data of entry 0", "no 256x256 entry",
                "none of the 16x16, 32x32 and 48x48 entries"}));
}

TEST(IconInspect, EntriesOverSharedBytesAreNamedOnceAndTheirPixelsExaminedOnce) {
  // Three entries over one 32-bit image with unmasked transparent pixels: the pixels are
  // examined as the first entry's, the others are overlaps.
  test::IcoEntry image;
  image.width = image.height = 16;
  image.data = test::DibImage(16, 16, 32).fill(0xFF102030).pixel(3, 3, 0).build();
  test::IcoEntry again = image;
  again.data.clear();
  again.bytesInRes = static_cast<std::uint32_t>(image.data.size());
  again.imageOffset = 6 + 3 * 16;
  const std::vector<std::uint8_t> file =
      test::IcoBuilder().entry(image).entry(again).entry(again).build();
  std::vector<std::pair<FindingKind, std::optional<std::size_t>>> found;
  for (const Finding& f : inspectIcon(file, IconKind::Icon).findings) {
    if (f.kind != FindingKind::No256) found.emplace_back(f.kind, f.entry);
  }
  EXPECT_EQ(found, (std::vector<std::pair<FindingKind, std::optional<std::size_t>>>{
                       {FindingKind::AlphaWithoutMask, 0},
                       {FindingKind::OverlapsEntry, 1},
                       {FindingKind::OverlapsEntry, 2}}));
}

}  // namespace
}  // namespace tarvello
