// The structural reading of icon and cursor files, and of programs' groups: one crafted
// file per defect, each giving exactly its own finding, PNG entries' colour and bit counts
// passed over as Windows passes over them, and the checker's verdict on colour tables
// against the reader's.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "codecs/ico/IconRgba.h"
#include "icontool/IconCheck.h"
#include "base/Errors.h"
#include "io/ByteSource.h"
#include "support/IcoBuilder.h"
#include "support/InspectFixtures.h"
#include "support/PeBuilder.h"
#include "support/PngBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

// Kinds are compared as the text of their numbers, so a failed check prints a readable value
// without FindingKind needing a printer.
std::string kindText(FindingKind kind) { return std::to_string(static_cast<int>(kind)); }

TEST(IconInspect, SoundIconHasNothingToReportAndItsEntriesAreRead) {
  const std::vector<std::uint8_t> file = test::soundIcon();
  const IconInspection inspection = inspectIcon(file, IconKind::Icon, limits::Limits::inForce());
  // The streamed message is built only when the check fails, that is when findings holds
  // something, so front() is never reached on an empty list.
  EXPECT_TRUE(inspection.findings.empty()) << inspection.findings.front().message;
  ASSERT_EQ(inspection.kind, IconKind::Icon);
  ASSERT_EQ(inspection.entries.size(), 5u);
  // Entry 2 is the PNG entry: its directory width is 256, its size and depth are read from the PNG
  // itself, and its data starts at byte 5478.
  const EntryFacts& png = inspection.entries[2];
  EXPECT_EQ(png.claimedWidth, 256);
  EXPECT_EQ(png.format, ImageFormat::Png);
  EXPECT_EQ(png.imageSize, (ImageSize{256, 256}));
  EXPECT_EQ(png.bitsPerPixel, 32);
  EXPECT_EQ(png.entry.dwImageOffset, 5478u);
  EXPECT_EQ(inspection.entries[0].format, ImageFormat::Bitmap);
  EXPECT_EQ(inspection.entries[0].entry.dwBytesInRes, 1128u);
}

class BrokenIconFinding : public testing::TestWithParam<test::BrokenIcon> {};

TEST_P(BrokenIconFinding, GivesExactlyItsOwnFinding) {
  const test::BrokenIcon& icon = GetParam();
  // The kind is chosen from the fixture's name and extension, as a file name would choose it.
  const IconInspection inspection =
      inspectIcon(icon.bytes, kindFromName(icon.name + icon.extension), limits::Limits::inForce());
  // On failure every finding's message is listed, one per line.
  ASSERT_EQ(inspection.findings.size(), 1u) << [&] {
    std::string all;
    for (const Finding& f : inspection.findings) all += f.message + "\n";
    return all;
  }();
  const Finding& finding = inspection.findings.front();
  EXPECT_EQ(kindText(finding.kind), kindText(icon.kind));
  EXPECT_EQ(finding.message, icon.message);
  // The grade flags must match the one finding: an error sets hasErrors and not hasWarnings, and a
  // warning the other way round.
  EXPECT_EQ(inspection.hasErrors(), severityOf(icon.kind) == Severity::Error);
  EXPECT_EQ(inspection.hasWarnings(), severityOf(icon.kind) == Severity::Warning);
}

INSTANTIATE_TEST_SUITE_P(OnePerDefect, BrokenIconFinding, testing::ValuesIn(test::brokenIcons()),
                         [](const testing::TestParamInfo<test::BrokenIcon>& c) {
                           // Test names may hold only letters, digits and underscores, so every
                           // other character becomes an underscore: group-byte-count-long runs as
                           // group_byte_count_long.
                           std::string name = c.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Programs that each have one defect only a program can have. A program's findings come
// from its groups (inspectProgramGroup) and from the rest of its resources
// (inspectProgramImages); each case must give exactly its own from both together.
struct BrokenProgram {
  const char* name;
  // A function, so each run builds its resources afresh and no case's edits reach another.
  std::function<std::vector<test::PeResource>()> resources;
  FindingKind kind;
  std::string message;
};

void PrintTo(const BrokenProgram& program, std::ostream* out) { *out << program.name; }

std::vector<test::PeResource> soundGroup() {
  // The group resource is the last in the returned list, after its images, which are numbered from
  // 1; so erasing index 3 below removes icon image 4.
  return test::groupResources(test::soundIcon(), test::PeName::named("APP"), 1033, 1);
}

// The group's entry `index` with its byte count changed by `delta`.
std::vector<test::PeResource> countChanged(std::size_t index, int delta) {
  std::vector<test::PeResource> resources = soundGroup();
  std::vector<std::uint8_t>& group = resources.back().data;
  // A group's directory is a 6-byte header followed by 14-byte entries, each with its byte count 8
  // bytes in, so entry 1's count starts at byte 28.
  const std::size_t at = 6 + 14 * index + 8;
  // The count plus delta is worked in 64 bits and written back as four bytes, low first. Entry 1's
  // 4264 plus 16 gives 4280; entry 0's 1128 minus 1128 gives 0.
  const std::uint32_t count = static_cast<std::uint32_t>(
      static_cast<std::int64_t>(group[at] | group[at + 1] << 8 | group[at + 2] << 16) + delta);
  for (int i = 0; i < 4; ++i) group[at + i] = static_cast<std::uint8_t>(count >> (8 * i));
  return resources;
}

// In these resources type 3 is an icon image and type 1 a cursor image, as the expected messages
// name them. A cursor image is a finding even beside an icon group, since only a cursor group can
// name it.
std::vector<BrokenProgram> brokenPrograms() {
  return {
      {"group-byte-count-long", [] { return countChanged(1, 16); },
       FindingKind::GroupBytesMismatch,
       "entry 1: the group gives it 4280 bytes, icon image 2 holds 4264"},
      {"group-byte-count-zero", [] { return countChanged(0, -1128); },
       FindingKind::GroupBytesMismatch,
       "entry 0: the group gives it 0 bytes, icon image 1 holds 1128"},
      {"group-image-missing",
       [] {
         std::vector<test::PeResource> resources = soundGroup();
         resources.erase(resources.begin() + 3);  // icon image 4
         return resources;
       },
       FindingKind::GroupImageMissing, "names icon image 4, which the file does not hold"},
      {"unused-image",
       [] {
         std::vector<test::PeResource> resources = soundGroup();
         resources.push_back({3, test::PeName::number(40), 1031, {1, 2, 3}});
         return resources;
       },
       FindingKind::UnnamedImage,
       "icon image 40, language 1031, of 3 bytes, is named by no icon group"},
      {"unused-cursor-image",
       [] {
         std::vector<test::PeResource> resources = soundGroup();
         resources.push_back({1, test::PeName::number(1), 1033, {0, 0, 0, 0}});
         return resources;
       },
       FindingKind::UnnamedImage,
       "cursor image 1, language 1033, of 4 bytes, is named by no cursor group"},
  };
}

class BrokenProgramFinding : public testing::TestWithParam<BrokenProgram> {};

TEST_P(BrokenProgramFinding, GivesExactlyItsOwnFinding) {
  // The resources are laid out in a program file and read back as any program is read.
  const std::vector<std::uint8_t> file =
      test::PeFile(test::resourceSection(GetParam().resources())).build();
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  const ProgramResources resources = readProgramResources(*source);
  // Images that no group names are checked once for the whole program, then each group is checked
  // on its own; the two lists together must hold exactly the one finding.
  std::vector<Finding> findings = inspectProgramImages(resources);
  for (const ResourceGroup& group : resources.groups) {
    for (Finding& finding : inspectProgramGroup(group)) findings.push_back(std::move(finding));
  }
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(kindText(findings.front().kind), kindText(GetParam().kind));
  EXPECT_EQ(findings.front().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(OnePerDefect, BrokenProgramFinding, testing::ValuesIn(brokenPrograms()),
                         [](const testing::TestParamInfo<BrokenProgram>& c) {
                           std::string name = c.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(ProgramInspect, ManyImagesNoGroupNamesAreListedFirstOneByOneThenInOne) {
  std::vector<test::PeResource> resources = soundGroup();
  // Adds kMaxUnnamedImagesListed + 3 icon images with ids from 100, each as many bytes long as its
  // id. The first kMaxUnnamedImagesListed get a finding each and the rest share one.
  for (std::uint16_t id = 100; id < 100 + kMaxUnnamedImagesListed + 3; ++id) {
    resources.push_back({3, test::PeName::number(id), 1033, std::vector<std::uint8_t>(id)});
  }
  resources.push_back({1, test::PeName::number(7), 1033, {0, 0, 0, 0}});
  const std::vector<std::uint8_t> file = test::PeFile(test::resourceSection(resources)).build();
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  const std::vector<Finding> findings = inspectProgramImages(readProgramResources(*source));
  // One finding per listed image, one summary, and one for the cursor image.
  ASSERT_EQ(findings.size(), kMaxUnnamedImagesListed + 2);
  EXPECT_EQ(findings[0].message,
            "icon image 100, language 1033, of 100 bytes, is named by no icon group");
  EXPECT_EQ(findings[kMaxUnnamedImagesListed - 1].message,
            "icon image 107, language 1033, of 107 bytes, is named by no icon group");
  // The three left over are 108, 109 and 110, which make 327 bytes. The cursor image is counted
  // apart from the icons and comes after the summary.
  EXPECT_EQ(findings[kMaxUnnamedImagesListed].message,
            "3 more icon images, of 327 bytes in all, are named by no icon group");
  EXPECT_EQ(findings.back().message,
            "cursor image 7, language 1033, of 4 bytes, is named by no cursor group");
}

TEST(ProgramInspect, ASoundProgramHasNothingToReport) {
  const std::vector<std::uint8_t> file = test::PeFile(test::resourceSection(soundGroup())).build();
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  const ProgramResources resources = readProgramResources(*source);
  ASSERT_EQ(resources.groups.size(), 1u);
  EXPECT_TRUE(inspectProgramGroup(resources.groups[0]).empty());
  EXPECT_TRUE(inspectProgramImages(resources).empty());
}

// A 256x256 PNG entry of another form than RGBA, its directory as a resource compiler
// or Pillow writes it (32 bits, no colour count).
test::IcoEntry pngEntryOf(int colorType, int bitDepth) {
  test::PngLayout layout;
  layout.width = 256;
  layout.height = 256;
  layout.colorType = colorType;
  layout.bitDepth = bitDepth;
  // Colour type 6 has four channels, type 2 three, and grey or palette one. A row takes width ×
  // channels × depth / 8 bytes, so a 4-bit palette row is 128 bytes. A palette PNG gets 3 bytes
  // for each of its 2^depth entries.
  const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
  layout.rows.assign(256, std::vector<std::uint8_t>(256 * channels * bitDepth / 8, 0x11));
  if (colorType == 3) layout.palette.assign(3 * (1 << bitDepth), 0x80);
  test::IcoEntry entry;
  // A side of 0 in an icon directory stands for 256.
  entry.width = 0;
  entry.height = 0;
  entry.bitCount = 32;
  entry.data = test::pngFile(layout);
  return entry;
}

// Windows passes over a PNG entry's colour count and bit count, so neither is a finding,
// whatever the PNG's own form; the same fields on a bitmap entry are.
TEST(IconInspect, PngEntriesDirectoryFieldsAreNoFinding) {
  struct Case {
    const char* name;
    std::function<void(test::IcoEntry&)> change;
    std::vector<std::string> findings;  // of the colour count and the bit count
  };
  // Swaps the PNG for a 32-bit bitmap but keeps the PNG entry's directory fields, so the bitmap
  // cases differ from the PNG cases only in image format.
  const auto bitmap = [](test::IcoEntry& e) {
    e.data = test::DibImage(256, 256, 32).fill(0xFF336699).build();
  };
  const std::vector<Case> cases = {
      {"rgba", [](test::IcoEntry&) {}, {}},
      {"rgb", [](test::IcoEntry& e) { e = pngEntryOf(2, 8); }, {}},
      {"palette4", [](test::IcoEntry& e) { e = pngEntryOf(3, 4); }, {}},
      {"grey1", [](test::IcoEntry& e) { e = pngEntryOf(0, 1); }, {}},
      {"rgbSaying24",
       [](test::IcoEntry& e) {
         e = pngEntryOf(2, 8);
         e.bitCount = 24;
       },
       {}},
      {"colorCount16", [](test::IcoEntry& e) { e.colorCount = 16; }, {}},
      {"bitCount500", [](test::IcoEntry& e) { e.bitCount = 500; }, {}},
      {"bitmapColorCount16",
       [&](test::IcoEntry& e) {
         bitmap(e);
         e.colorCount = 16;
       },
       {"entry 0: the directory counts 16 colours, where a 32-bit image has 0 (too many to "
        "count)"}},
      {"bitmapBitCount500",
       [&](test::IcoEntry& e) {
         bitmap(e);
         e.bitCount = 500;
       },
       {"entry 0: the directory says 500 bpp, the image has 32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an RGBA PNG entry. Only colour-count and bit-count findings are
    // compared, so the PNG cases must give none of them however far the directory disagrees.
    test::IcoEntry entry = pngEntryOf(6, 8);
    c.change(entry);
    const IconInspection inspection = inspectIcon(test::IcoBuilder().entry(entry).build(),
                                                  IconKind::Icon, limits::Limits::inForce());
    std::vector<std::string> fields;
    for (const Finding& finding : inspection.findings) {
      if (finding.kind == FindingKind::ColorCountMismatch ||
          finding.kind == FindingKind::BitCountMismatch) {
        fields.push_back(finding.message);
      }
    }
    EXPECT_EQ(fields, c.findings);
  }
}

TEST(IconInspect, EveryKindOfFindingHasItsFixture) {
  // One slot for each kind from 0 to kLastFindingKind; at() throws if a fixture names a kind past
  // the last.
  std::vector<bool> covered(static_cast<std::size_t>(kLastFindingKind) + 1);
  for (const test::BrokenIcon& icon : test::brokenIcons()) {
    covered.at(static_cast<std::size_t>(icon.kind)) = true;
  }
  for (const BrokenProgram& program : brokenPrograms()) {
    covered.at(static_cast<std::size_t>(program.kind)) = true;
  }
  for (std::size_t kind = 0; kind < covered.size(); ++kind) {
    EXPECT_TRUE(covered[kind]) << "no fixture for finding kind " << kind;
  }
}

// The manual lists every finding under its grade, by the name the grade table gives it,
// so a kind regraded in the code and not in the manual (or the other way) fails here.
TEST(IconInspect, TheManualListsEveryFindingUnderItsGrade) {
  // The manual is read from the source tree named by TARVELLO_SOURCE_DIR.
  const std::vector<std::uint8_t> bytes =
      test::readFile(std::string(TARVELLO_SOURCE_DIR) + "/dist/tarvello-icon.1");
  const std::string manual(bytes.begin(), bytes.end());
  const std::size_t errors = manual.find("\n.SS Errors\n");
  const std::size_t warnings = manual.find("\n.SS Warnings\n");
  // The warnings run up to the next .SH heading after them.
  const std::size_t end = manual.find("\n.SH ", warnings);
  ASSERT_NE(errors, std::string::npos);
  ASSERT_NE(warnings, std::string::npos);
  ASSERT_LT(errors, warnings);
  std::set<std::string> names;
  for (std::size_t k = 0; k <= static_cast<std::size_t>(kLastFindingKind); ++k) {
    const FindingGrade& grade = gradeOf(static_cast<FindingKind>(k));
    SCOPED_TRACE(grade.name);
    // Names must be unique, since the manual finds each kind by its name alone.
    EXPECT_TRUE(names.insert(grade.name).second) << "two kinds share the name";
    EXPECT_GT(std::string(grade.why).size(), 20u);
    // A kind's entry is a .BR line with its name followed by a space, so a name that is only the
    // start of another name does not match it.
    const std::size_t at = manual.find(std::string("\n.BR ") + grade.name + " ");
    ASSERT_NE(at, std::string::npos) << "not in the manual";
    if (grade.severity == Severity::Error) {
      EXPECT_TRUE(at > errors && at < warnings) << "not among the errors";
    } else {
      EXPECT_TRUE(at > warnings && at < end) << "not among the warnings";
    }
  }
}

TEST(IconInspect, HostileDirectoriesAreReadWithoutTrustingTheirFields) {
  // 65535 entries claimed in a file of one, with an offset and a length near 2^32: the
  // entries that are not in the file are not read, and nothing is made from the claims.
  test::IcoEntry huge;
  huge.data = {1, 2, 3, 4};
  huge.bytesInRes = 0xFFFFFFF0;
  huge.imageOffset = 0xFFFFFFF0;
  // A directory count of 65535 with one entry written. The checker keeps the claim as
  // declaredCount but reads only the one entry the file holds, and reports only that the directory
  // runs past the end.
  const std::vector<std::uint8_t> file = test::IcoBuilder().count(65535).entry(huge).build();
  const IconInspection inspection = inspectIcon(file, std::nullopt, limits::Limits::inForce());
  ASSERT_EQ(inspection.findings.size(), 1u);
  EXPECT_EQ(inspection.findings[0].kind, FindingKind::DirectoryPastEnd);
  EXPECT_EQ(inspection.entries.size(), 1u);
  EXPECT_EQ(inspection.declaredCount, 65535);
  // One entry claiming nearly 4 GiB, one whose bitmap header claims a width of 2^31 - 1.
  huge.imageOffset.reset();
  test::IcoEntry wide;
  wide.data = test::DibImage(1, 1, 32).build();
  // Bytes 4 to 7 of a bitmap header are its width, low byte first: FF FF FF 7F makes 2147483647.
  wide.data[4] = wide.data[5] = wide.data[6] = 0xFF;
  wide.data[7] = 0x7F;
  const IconInspection two = inspectIcon(test::IcoBuilder().entry(huge).entry(wide).build(),
                                         std::nullopt, limits::Limits::inForce());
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
                "entry 1: its data overlaps the data of entry 0",
                "no entry of 16x16, 24x24, 48x48, 256x256, of the sizes Windows shows an "
                "application icon at (16, 24, 32, 48 and 256); it stretches another entry "
                "there"}));
}

TEST(IconInspect, EntriesOverSharedBytesAreNamedOnceAndTheirPixelsExaminedOnce) {
  // Three entries over one 32-bit image with unmasked transparent pixels: the pixels are
  // examined as the first entry's, the others are overlaps.
  test::IcoEntry image;
  image.width = image.height = 16;
  // One fully clear pixel among opaque ones gives the alpha finding, which is reported only on
  // entry 0.
  image.data = test::DibImage(16, 16, 32).fill(0xFF102030).pixel(3, 3, 0).build();
  test::IcoEntry again = image;
  again.data.clear();
  again.bytesInRes = static_cast<std::uint32_t>(image.data.size());
  // The copies point at byte 54, after the 6-byte header and three 16-byte directory entries,
  // where the first entry's image begins, and claim its whole length.
  again.imageOffset = 6 + 3 * 16;
  const std::vector<std::uint8_t> file =
      test::IcoBuilder().entry(image).entry(again).entry(again).build();
  std::vector<std::pair<FindingKind, std::optional<std::size_t>>> found;
  for (const Finding& f : inspectIcon(file, IconKind::Icon, limits::Limits::inForce()).findings) {
    // FewerSizes is left out so that only the findings of the shared bytes are compared.
    if (f.kind != FindingKind::FewerSizes) found.emplace_back(f.kind, f.entry);
  }
  EXPECT_EQ(found, (std::vector<std::pair<FindingKind, std::optional<std::size_t>>>{
                       {FindingKind::AlphaWithoutMask, 0},
                       {FindingKind::OverlapsEntry, 1},
                       {FindingKind::OverlapsEntry, 2}}));
}


// One 4x4 image whose header counts `colorsUsed` colours and whose data holds a table of
// `tableEntries` entries, with `cut` bytes taken off the end of its data. Pixel (0, 0) is
// index 3 and pixel (1, 0) index 1 << bits - 1, the last index the depth can name.
struct TableCase {
  const char* name;
  int bits;
  std::uint32_t colorsUsed;
  std::size_t tableEntries;
  std::size_t cut;
  bool sound;  // whether the image is one a reader must take
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

RGBQUAD tableColor(std::size_t i) {
  return RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 200, 0};
}

std::vector<std::uint8_t> iconWithTable(const TableCase& c) {
  // full is the table a depth can index: 2^bits up to 8 bits, none above. Each entry gets a colour
  // of its own, so a pixel that reads the wrong entry shows it.
  const std::size_t full = c.bits <= 8 ? std::size_t{1} << c.bits : 0;
  std::vector<RGBQUAD> table;
  for (std::size_t i = 0; i < full; ++i) table.push_back(tableColor(i));
  test::DibImage dib(4, 4, c.bits);
  dib.colors(table).pixel(0, 0, 3).pixel(1, 0, static_cast<std::uint32_t>(full - 1));
  std::vector<std::uint8_t> data = dib.build();
  // Bytes 32 to 35 of the bitmap header are its colours-used count, written low byte first.
  for (int k = 0; k < 4; ++k) data[32 + k] = static_cast<std::uint8_t>(c.colorsUsed >> (8 * k));
  // The written table is cut to tableEntries by removing entries tableEntries to full - 1. At 8
  // bits with 16 kept, 240 entries (960 bytes) go.
  data.erase(data.begin() + static_cast<std::ptrdiff_t>(40 + 4 * c.tableEntries),
             data.begin() + static_cast<std::ptrdiff_t>(40 + 4 * full));
  // Then cut bytes come off the end. 16 + 16 + 4 × 8 removes the four 4-byte pixel rows, the four
  // 4-byte mask rows and 8 of the 16 table entries.
  data.resize(data.size() - c.cut);
  test::IcoEntry entry;
  entry.width = entry.height = 4;
  entry.bitCount = static_cast<std::uint16_t>(c.bits);
  // A directory's colour count is one byte, so a 256-colour table is written as 0.
  entry.colorCount = c.bits < 8 ? static_cast<std::uint8_t>(full) : 0;
  entry.data = std::move(data);
  return test::IcoBuilder().entry(entry).build();
}

class ColorTable : public testing::TestWithParam<TableCase> {};

TEST_P(ColorTable, TheCheckerFaultsExactlyTheImagesTheReaderRefuses) {
  const std::vector<std::uint8_t> file = iconWithTable(GetParam());
  const IconInspection inspection = inspectIcon(file, IconKind::Icon, limits::Limits::inForce());
  // The checker's error-grade findings are joined here to show on failure.
  std::string errors;
  for (const Finding& f : inspection.findings) {
    if (severityOf(f.kind) == Severity::Error) errors += f.message + "\n";
  }
  // The reader's verdict: an EInvalidGraphic thrown means the image is refused.
  bool read = true;
  try {
    decodeIconEntryRgba(file, readIconEntry(file, 0), limits::Limits::inForce());
  } catch (const EInvalidGraphic&) {
    read = false;
  }
  // The two must agree with each other and with the case. With 8 bits and a count of 0 the table
  // should hold 256 entries, so a 16-entry table is refused. A count of 300 with all 256 entries
  // present is still read.
  EXPECT_EQ(errors.empty(), read) << errors;
  EXPECT_EQ(read, GetParam().sound) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    CountsAndLengths, ColorTable,
    testing::Values(
        TableCase{"bits8_counts_0_table_256", 8, 0, 256, 0, true},
        TableCase{"bits8_counts_16_table_16", 8, 16, 16, 0, true},
        TableCase{"bits8_counts_1_table_1", 8, 1, 1, 0, true},
        TableCase{"bits8_counts_256_table_256", 8, 256, 256, 0, true},
        TableCase{"bits8_counts_300_table_256", 8, 300, 256, 0, true},
        TableCase{"bits8_counts_300_table_16", 8, 300, 16, 0, false},
        TableCase{"bits8_counts_0_table_16", 8, 0, 16, 0, false},
        TableCase{"bits8_counts_16_data_ends_in_table", 8, 16, 16, 16 + 16 + 4 * 8, false},
        // A mask cut short is no mask: the image is read opaque, as Windows reads it.
        TableCase{"bits8_counts_16_data_ends_in_mask", 8, 16, 16, 1, true},
        TableCase{"bits4_counts_2_table_2", 4, 2, 2, 0, true},
        TableCase{"bits4_counts_16_table_16", 4, 16, 16, 0, true},
        TableCase{"bits1_counts_1_table_1", 1, 1, 1, 0, true},
        TableCase{"bits24_counts_16_no_table", 24, 16, 0, 0, true}),
    [](const testing::TestParamInfo<TableCase>& c) { return std::string(c.param.name); });

TEST(ColorTable, IndexesPastAShortTableReadAsBlack) {
  // A 16-entry table with a count of 16 is sound, but pixel (1, 0) holds index 255, past the end
  // of the table.
  const std::vector<std::uint8_t> file = iconWithTable({"short", 8, 16, 16, 0, true});
  const RgbaImage image =
      decodeIconEntryRgba(file, readIconEntry(file, 0), limits::Limits::inForce());
  ASSERT_EQ(image.width, 4);
  const RGBQUAD three = tableColor(3);
  // Index 3 reads table entry 3, opaque; index 255 reads opaque black, 0, 0, 0, 255.
  EXPECT_EQ((std::vector<std::uint8_t>(image.rgba.begin(), image.rgba.begin() + 8)),
            (std::vector<std::uint8_t>{three.rgbRed, three.rgbGreen, three.rgbBlue, 255,
                                       0, 0, 0, 255}));
}

}  // namespace
}  // namespace tarvello
