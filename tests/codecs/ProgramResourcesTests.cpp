// Icon and cursor groups read out of program files: each group gives back the file that
// went in, images are found in the group's language, a group is chosen by name and
// language, only the bytes the resources need are read, and every hostile layout of the
// headers and the resource tree ends in its own named refusal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/ico/IconAssemble.h"
#include "codecs/pe/Pe.h"
#include "codecs/pe/ProgramResources.h"
#include "support/ByteBuilder.h"
#include "support/PeBuilder.h"

namespace tarvello {
namespace {

using test::ByteBuilder;
using test::groupResources;
using test::PeFile;
using test::PeName;
using test::PeResource;
using test::resourceSection;

using Bytes = std::vector<std::uint8_t>;

// A picture whose pixels depend on a seed, so images of different groups never agree.
RgbaImage picture(int side, int seed) {
  RgbaImage image{side, side, {}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      image.rgba.insert(image.rgba.end(),
                        {static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 5),
                         static_cast<std::uint8_t>(seed * 31),
                         static_cast<std::uint8_t>((x + y) % 4 == 0 ? 0 : 255)});
    }
  }
  return image;
}

Bytes iconFile(int seed, std::vector<std::pair<int, EntryEncoding>> images,
               std::vector<Hotspot> hotspots = {}) {
  std::vector<EncodedEntry> entries;
  for (const auto& [side, encoding] : images) {
    entries.push_back(encodeIconEntry(picture(side, seed), encoding));
  }
  return assembleIconFile(entries, hotspots);
}

void append(std::vector<PeResource>& to, std::vector<PeResource> more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.message();
  }
  return "no failure";
}

// Three icon groups (one name in two languages, one number) and two cursor groups, with
// PNG, 32-bit and 4-bit images.
struct Fixture {
  Bytes mainEnglish = iconFile(
      1, {{48, EntryEncoding::Png}, {32, EntryEncoding::Bgra32}, {16, EntryEncoding::Indexed4}});
  Bytes mainGerman = iconFile(2, {{32, EntryEncoding::Bgra32}, {16, EntryEncoding::Bgra32}});
  Bytes numbered = iconFile(3, {{24, EntryEncoding::Indexed8}});
  Bytes arrow =
      iconFile(4, {{32, EntryEncoding::Bgra32}, {16, EntryEncoding::Indexed4}}, {{5, 6}, {2, 3}});
  Bytes hand = iconFile(5, {{32, EntryEncoding::Indexed8}}, {{31, 0}});

  Bytes section() const {
    std::vector<PeResource> resources;
    append(resources, groupResources(mainEnglish, PeName::named("MAINICON"), 1033, 1));
    append(resources, groupResources(mainGerman, PeName::named("MAINICON"), 1031, 10));
    append(resources, groupResources(numbered, PeName::number(5), 1033, 20));
    append(resources, groupResources(arrow, PeName::named("ARROW"), 1031, 1));
    append(resources, groupResources(hand, PeName::number(2), 1033, 5));
    return resourceSection(resources);
  }
};

class ProgramGroups : public testing::TestWithParam<bool> {};

TEST_P(ProgramGroups, EachGroupGivesBackItsFileByteForByte) {
  const Fixture fixture;
  const Bytes file = PeFile(fixture.section()).plus64(GetParam()).build();
  ASSERT_TRUE(isProgramFile(file));
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  struct Expected {
    const char* title;
    const Bytes* bytes;
  };
  // Icons before cursors; in each, named groups first, a name's languages in order.
  const std::vector<Expected> expected = {
      {"icon group MAINICON, language 1031", &fixture.mainGerman},
      {"icon group MAINICON, language 1033", &fixture.mainEnglish},
      {"icon group 5, language 1033", &fixture.numbered},
      {"cursor group ARROW, language 1031", &fixture.arrow},
      {"cursor group 2, language 1033", &fixture.hand},
  };
  ASSERT_EQ(groups.size(), expected.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(groups[i].title(), expected[i].title);
    EXPECT_EQ(groups[i].problem, "");
    EXPECT_EQ(groupIconFile(file, groups[i]), *expected[i].bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgramGroups, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& format) {
                           return format.param ? "Pe32Plus" : "Pe32";
                         });

TEST(ProgramGroupImages, AreTakenInTheGroupsLanguageThenNeutralThenTheFirst) {
  const Bytes german = iconFile(6, {{16, EntryEncoding::Bgra32}});
  const Bytes english = iconFile(7, {{16, EntryEncoding::Bgra32}});
  const Bytes neutral = iconFile(8, {{16, EntryEncoding::Bgra32}});
  // Image 1 exists in German and English, image 2 only neutral and English, image 3
  // only in English; each group names one of them.
  std::vector<PeResource> resources;
  const auto image = [](const Bytes& icon) { return Bytes(icon.begin() + 22, icon.end()); };
  resources.push_back({kRtIcon, PeName::number(1), 1033, image(english)});
  resources.push_back({kRtIcon, PeName::number(1), 1031, image(german)});
  resources.push_back({kRtIcon, PeName::number(2), 1033, image(english)});
  resources.push_back({kRtIcon, PeName::number(2), 0, image(neutral)});
  resources.push_back({kRtIcon, PeName::number(3), 1033, image(english)});
  const auto group = [&](std::uint16_t id) {
    Bytes bytes(german.begin(), german.begin() + 6 + 12);
    ByteBuilder tail;
    tail.u16(id);
    bytes.insert(bytes.end(), tail.build().begin(), tail.build().end());
    return bytes;
  };
  resources.push_back({kRtGroupIcon, PeName::number(11), 1031, group(1)});
  resources.push_back({kRtGroupIcon, PeName::number(12), 1031, group(2)});
  resources.push_back({kRtGroupIcon, PeName::number(13), 1031, group(3)});
  const Bytes file = PeFile(resourceSection(resources)).build();
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groupIconFile(file, groups[0]), german);
  EXPECT_EQ(groupIconFile(file, groups[1]), neutral);
  EXPECT_EQ(groupIconFile(file, groups[2]), english);
}

TEST(ProgramGroupNames, MatchNumbersWithOrWithoutHashAndTextsInAnyCase) {
  const ResourceName number{7, {}};
  const ResourceName text{std::nullopt, "MainIcon"};
  EXPECT_TRUE(number.matches("7"));
  EXPECT_TRUE(number.matches("#7"));
  EXPECT_FALSE(number.matches("8"));
  EXPECT_FALSE(number.matches("#"));
  EXPECT_FALSE(number.matches("7x"));
  EXPECT_FALSE(number.matches("70000"));
  EXPECT_TRUE(text.matches("MAINICON"));
  EXPECT_TRUE(text.matches("mainicon"));
  EXPECT_FALSE(text.matches("MAINICO"));
  EXPECT_FALSE(text.matches("7"));
  EXPECT_EQ(number.display(), "7");
  EXPECT_EQ(text.display(), "MainIcon");
}

TEST(ProgramGroupNames, TextsOutsideAsciiComeOutAsUtf8) {
  // "Ä€" and a lone surrogate, written straight into a name's UTF-16 units.
  std::vector<PeResource> resources;
  append(resources,
         groupResources(iconFile(1, {{16, EntryEncoding::Bgra32}}), PeName::named("abc"), 1033, 1));
  Bytes section = resourceSection(resources);
  const std::vector<std::uint8_t> abc = {'a', 0, 'b', 0, 'c', 0};
  auto at = std::search(section.begin(), section.end(), abc.begin(), abc.end());
  ASSERT_NE(at, section.end());
  const std::vector<std::uint8_t> units = {0xC4, 0x00, 0xAC, 0x20, 0x00, 0xD8};
  std::copy(units.begin(), units.end(), at);
  const std::vector<ResourceGroup> groups = readResourceGroups(PeFile(section).build());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name.text, "\xC3\x84\xE2\x82\xAC\xEF\xBF\xBD");
}

TEST(ProgramGroupChoice, LargestGroupHasTheLargestImageThenMostImagesAndSkipsBrokenOnes) {
  std::vector<PeResource> resources;
  append(resources,
         groupResources(iconFile(1, {{32, EntryEncoding::Bgra32}}), PeName::named("A"), 1033, 1));
  append(resources,
         groupResources(iconFile(2, {{48, EntryEncoding::Bgra32}}), PeName::named("B"), 1033, 10));
  append(resources,
         groupResources(iconFile(3, {{48, EntryEncoding::Bgra32}, {16, EntryEncoding::Bgra32}}),
                        PeName::named("C"), 1033, 20));
  // D would be largest, but names an image the file does not hold.
  auto broken =
      groupResources(iconFile(4, {{64, EntryEncoding::Bgra32}}), PeName::named("D"), 1033, 30);
  broken.erase(broken.begin());
  append(resources, broken);
  const Bytes file = PeFile(resourceSection(resources)).build();
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  const ResourceGroup* largest = largestGroup(groups);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->name.text, "C");
  EXPECT_EQ(chooseGroup(groups, "d").problem, "names icon image 30, which the file does not hold");
  EXPECT_EQ(chooseGroup(groups, "d").missingImage, 30);
  EXPECT_EQ(failureOf([&] { chooseGroup(groups, "E"); }), noGroupText("E"));
}

TEST(ProgramGroupChoice, NameTakesTheFirstLanguageAndNameColonLanguageTheOneNamed) {
  const Fixture fixture;
  const Bytes file = PeFile(fixture.section()).build();
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  struct Case {
    const char* wanted;
    const char* title;  // or the failure, for a case that fails
  };
  const std::vector<Case> cases = {
      {"mainicon", "icon group MAINICON, language 1031"},
      {"MAINICON:1033", "icon group MAINICON, language 1033"},
      {"MainIcon:1031", "icon group MAINICON, language 1031"},
      {"#5:1033", "icon group 5, language 1033"},
      {"5", "icon group 5, language 1033"},
      {"ARROW:1031", "cursor group ARROW, language 1031"},
      {"MAINICON:1036",
       "Program file has no icon or cursor group MAINICON in language 1036; it has "
       "MAINICON:1031, MAINICON:1033"},
      {"MAINICON:en", "Program file has no icon or cursor group MAINICON in language en; it "
                      "has MAINICON:1031, MAINICON:1033"},
      {"MAINICON:70000", "Program file has no icon or cursor group MAINICON in language 70000; "
                         "it has MAINICON:1031, MAINICON:1033"},
      {"5:1031", "Program file has no icon or cursor group 5 in language 1031; it has 5:1033"},
      {"NOSUCH:1033", "Program file has no icon or cursor group named NOSUCH:1033"},
      {"MAINICON:", "Program file has no icon or cursor group MAINICON in language ; it has "
                    "MAINICON:1031, MAINICON:1033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    std::string outcome;
    try {
      outcome = chooseGroup(groups, c.wanted).title();
    } catch (const EInvalidGraphic& e) {
      outcome = e.message();
    }
    EXPECT_EQ(outcome, c.title);
  }
}

TEST(ProgramGroupChoice, ANameHoldingAColonIsTakenWholeFirst) {
  std::vector<PeResource> resources;
  append(resources, groupResources(iconFile(1, {{16, EntryEncoding::Bgra32}}),
                                   PeName::named("A:1"), 1033, 1));
  append(resources,
         groupResources(iconFile(2, {{16, EntryEncoding::Bgra32}}), PeName::named("A"), 1, 10));
  const std::vector<ResourceGroup> groups =
      readResourceGroups(PeFile(resourceSection(resources)).build());
  EXPECT_EQ(chooseGroup(groups, "a:1").title(), "icon group A:1, language 1033");
  EXPECT_EQ(chooseGroup(groups, "A:1:1033").title(), "icon group A:1, language 1033");
}

TEST(ProgramCursorGroups, RestoreTheColourCountOfFewColoursFromTheImage) {
  const Bytes cursor =
      iconFile(9, {{16, EntryEncoding::Indexed4}, {32, EntryEncoding::Indexed8}}, {{1, 2}, {3, 4}});
  ASSERT_EQ(cursor[8], 16);  // the assembler's colour byte for 4 bits
  const Bytes file =
      PeFile(resourceSection(groupResources(cursor, PeName::number(1), 1033, 1))).build();
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].images.at(0).entry.bColorCount, 16);
  EXPECT_EQ(groups[0].images.at(1).entry.bColorCount, 0);
  EXPECT_EQ(groupIconFile(file, groups[0]), cursor);
}

TEST(ProgramImages, ThoseNoGroupNamesAreListedAndEachEntryKeepsBothByteCounts) {
  const Bytes icon = iconFile(1, {{32, EntryEncoding::Bgra32}, {16, EntryEncoding::Indexed4}});
  const Bytes cursor = iconFile(2, {{32, EntryEncoding::Bgra32}}, {{3, 4}});
  std::vector<PeResource> resources = groupResources(icon, PeName::named("APP"), 1033, 1);
  // The group's second entry says 10 bytes more than its image resource holds.
  Bytes& group = resources.back().data;
  ByteBuilder patched;
  const std::uint32_t secondSize = group[6 + 14 + 8] | group[6 + 14 + 9] << 8;
  patched.bytes(group).patchU32(6 + 14 + 8, secondSize + 10);
  group = patched.build();
  append(resources, groupResources(cursor, PeName::number(1), 1033, 1));
  // Icon image 9 in two languages and cursor image 5, which no group names; icon image 2
  // in German, which the English group does not take but names.
  const Bytes image(icon.begin() + 38, icon.end());
  resources.push_back({kRtIcon, PeName::number(9), 1033, image});
  resources.push_back({kRtIcon, PeName::number(9), 1031, image});
  resources.push_back({kRtIcon, PeName::number(2), 1031, image});
  resources.push_back({kRtCursor, PeName::number(5), 1033, {1, 0, 2, 0}});
  const Bytes file = PeFile(resourceSection(resources)).build();
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  const ProgramResources read = readProgramResources(*source);
  ASSERT_EQ(read.groups.size(), 2u);
  const std::vector<GroupImage>& app = read.groups[0].images;
  ASSERT_EQ(app.size(), 2u);
  EXPECT_EQ(app[0].groupBytes, app[0].resourceSize);
  EXPECT_EQ(app[1].id, 2);
  EXPECT_EQ(app[1].resourceSize, secondSize);
  EXPECT_EQ(app[1].groupBytes, secondSize + 10);
  // A cursor's count and resource both hold its hotspot; the image given back does not.
  const GroupImage& pointer = read.groups[1].images.at(0);
  EXPECT_EQ(pointer.groupBytes, pointer.resourceSize);
  EXPECT_EQ(pointer.size + 4, pointer.resourceSize);
  EXPECT_EQ(groupIconFile(*source, read.groups[0]), icon);
  std::vector<std::string> unnamed;
  for (const ImageResource& i : read.unnamedImages) {
    unnamed.push_back(std::string(i.kind == IconKind::Icon ? "icon " : "cursor ") +
                      std::to_string(i.id) + "/" + std::to_string(i.language) + " " +
                      std::to_string(i.size));
  }
  const std::string size = std::to_string(image.size());
  // In table order: a number's languages ascending.
  EXPECT_EQ(unnamed, (std::vector<std::string>{"icon 9/1031 " + size, "icon 9/1033 " + size,
                                               "cursor 5/1033 4"}));
}

// Sets the storage cap for as long as it lives, then puts the previous one back.
class StorageCap {
 public:
  explicit StorageCap(std::uint64_t bytes) : previous_(limits::maxStorageBytes()) {
    set(bytes);
  }
  ~StorageCap() { limits::setMaxStorageBytes(previous_); }
  void set(std::uint64_t bytes) { limits::setMaxStorageBytes(static_cast<std::int64_t>(bytes)); }

 private:
  std::int64_t previous_;
};

// A source that counts the bytes taken from it and refuses any read over one place.
class WatchedSource : public ByteSource {
 public:
  WatchedSource(const Bytes& bytes, std::uint64_t forbiddenAt)
      : inner_(memoryByteSource(bytes)), forbiddenAt_(forbiddenAt) {}
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) override {
    EXPECT_FALSE(offset <= forbiddenAt_ && forbiddenAt_ - offset < count)
        << count << " bytes read at " << offset;
    std::vector<std::uint8_t> bytes = inner_->read(offset, count);
    bytesRead_ += bytes.size();
    return bytes;
  }
  std::uint64_t size() override { return inner_->size(); }

 private:
  std::unique_ptr<ByteSource> inner_;
  std::uint64_t forbiddenAt_;
};

TEST(ProgramFiles, AreReadWhereTheirResourcesLieAndNoFurther) {
  const Fixture fixture;
  Bytes file = PeFile(fixture.section()).build();
  const std::size_t programSize = file.size();
  // 8 MiB of data after the sections, more than the storage cap the test sets: what a
  // self-extracting installer carries. No byte of it is the resources'.
  file.resize(programSize + (std::size_t{8} << 20), 0xEE);
  const StorageCap cap(std::uint64_t{4} << 20);
  WatchedSource source(file, programSize + (std::size_t{4} << 20));
  const ProgramResources read = readProgramResources(source);
  ASSERT_EQ(read.groups.size(), 5u);
  // The directory's blocks, not the file.
  EXPECT_LT(source.bytesRead(), 256u * 1024) << source.bytesRead();
  const std::uint64_t before = source.bytesRead();
  EXPECT_EQ(groupIconFile(source, read.groups[1]), fixture.mainEnglish);
  // The images are read once each, straight from where they lie.
  EXPECT_EQ(source.bytesRead() - before, fixture.mainEnglish.size() - 6 - 3 * 16);
}

TEST(ProgramFiles, GroupsOverTheStorageCapAreRefusedNamingIt) {
  const Fixture fixture;
  const Bytes file = PeFile(fixture.section()).build();
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  const std::vector<ResourceGroup> groups = readProgramResources(*source).groups;
  // One byte short of one group's file; then more than that group, less than all.
  StorageCap cap(fixture.mainEnglish.size() - 1);
  const std::string overOne = failureOf([&] { groupIconFile(*source, groups[1]); });
  cap.set(fixture.mainEnglish.size() + 100);
  const std::string overAll = failureOf([&] { readProgramResources(*source); });
  EXPECT_EQ(overOne, "icon group MAINICON, language 1033: " +
                         limits::overByteLimitText("Its icon file", fixture.mainEnglish.size(),
                                                   fixture.mainEnglish.size() - 1));
  EXPECT_EQ(overAll.rfind("Program file's icon and cursor groups", 0), 0u) << overAll;
  EXPECT_NE(overAll.find(limits::byteCountText(fixture.mainEnglish.size() + 100)),
            std::string::npos)
      << overAll;
}

TEST(ProgramFiles, AreToldByContent) {
  const Bytes program = PeFile(resourceSection({})).build();
  EXPECT_TRUE(isProgramFile(program));
  Bytes noPe = program;
  noPe[0x40] = 'X';
  EXPECT_FALSE(isProgramFile(noPe));
  Bytes farHeader = program;
  farHeader[0x3C] = 0xFF;
  farHeader[0x3D] = 0xFF;
  EXPECT_FALSE(isProgramFile(farHeader));
  EXPECT_FALSE(isProgramFile(Bytes{'M', 'Z'}));
  EXPECT_FALSE(isProgramFile(Bytes(program.begin(), program.begin() + 0x40)));
}

TEST(ProgramFiles, WithoutResourcesHoldNoGroups) {
  EXPECT_TRUE(readResourceGroups(PeFile(resourceSection({})).directoryCount(2).build()).empty());
  EXPECT_TRUE(readResourceGroups(PeFile(resourceSection({})).resourceSlot(0, 0).build()).empty());
}

// Offset of the first data entry of a section resourceSection laid out: the first
// type's first name's first language.
std::size_t firstDataEntry(const Bytes& section) {
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{section.at(at)} | std::uint32_t{section.at(at + 1)} << 8 |
           std::uint32_t{section.at(at + 2)} << 16 | std::uint32_t{section.at(at + 3)} << 24;
  };
  std::size_t table = 0;
  for (int level = 0; level < 3; ++level) table = u32(table + 20) & 0x7FFFFFFF;
  return table;
}

// A resource directory of hand-placed tables: each 16-byte header gives its counts of
// named and numbered entries, each entry its name word and target word.
struct Table {
  std::uint16_t named = 0;
  std::uint16_t ids = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
};

Bytes tables(const std::vector<Table>& list) {
  ByteBuilder out;
  for (const Table& table : list) {
    out.zeros(12).u16(table.named).u16(table.ids);
    for (const auto& [name, target] : table.entries) out.u32(name).u32(target);
  }
  return out.build();
}

constexpr std::uint32_t kTable = 0x80000000u;

// Tables that overlap one another so that each claims tens of thousands of entries: the
// names table's entries lead to language tables one entry apart, and the language
// tables' headers are made of those same entries.
Bytes overlappingTables() {
  constexpr std::uint32_t kDataEntry = 0xFFF0;  // also each language table's count
  ByteBuilder out;
  out.zeros(12).u16(0).u16(1).u32(kRtGroupIcon).u32(kTable | 24);
  out.zeros(12).u16(0).u16(8);
  for (std::uint32_t i = 0; i < 8; ++i) out.u32(i + 1).u32(kTable | (128 + 8 * i));
  while (out.size() < 128 + 8 * 8 + 16 + 8 * std::size_t{kDataEntry} + 16) {
    out.u32(1033).u32(kDataEntry);
  }
  return out.build();
}

struct HostileCase {
  const char* name;
  std::function<Bytes()> file;
  // What reading the file fails with, or, when it reads, the first group's problem.
  std::string outcome;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const std::string kNotValid = std::string(kProgramNotValid) + ": ";
// The refusal over the cap names the file's size, which the test puts in for "{size}".
const std::string kOverGroupBytes =
    "Program file's icon and cursor groups come to more than the limit of 4 times its {size} "
    "bytes";

std::vector<HostileCase> hostileCases() {
  const Bytes icon = iconFile(1, {{16, EntryEncoding::Bgra32}});
  const auto plainGroup = [icon] { return groupResources(icon, PeName::named("G"), 1033, 1); };
  return {
      {"SectionTablePastEnd", [] { return PeFile(resourceSection({})).sectionCount(900).build(); },
       kNotValid + kProgramHeadersPastEnd},
      {"UnknownOptionalHeader", [] { return PeFile(resourceSection({})).magic(0x107).build(); },
       kNotValid + "its optional header is neither PE32 nor PE32+"},
      {"ResourceSlotInNoSection",
       [] { return PeFile(resourceSection({})).resourceSlot(0x90000, 64).build(); },
       kNotValid + kResourcesOutsideFile},
      {"TableLeadsBackToTheRoot",
       [] {
         return PeFile(tables({{0, 1, {{kRtGroupIcon, kTable | 0}}}})).build();
       },
       kNotValid + kResourceTableLoops},
      {"TablesOverlapIntoMillionsOfEntries", [] { return PeFile(overlappingTables()).build(); },
       tooManyResourceEntriesText()},
      {"RootClaimsEntriesPastTheSection",
       [] {
         return PeFile(tables({{0xFFFF, 0xFFFF, {}}})).build();
       },
       kNotValid + kResourcesOutsideFile},
      {"FourTablesDeep",
       [] {
         return PeFile(tables({{0, 1, {{kRtGroupIcon, kTable | 24}}},
                               {0, 1, {{1, kTable | 48}}},
                               {0, 1, {{1033, kTable | 72}}},
                               {0, 0, {}}}))
             .build();
       },
       kNotValid + "its resource directory is not three tables deep"},
      {"NameTextPastTheSection",
       [] {
         return PeFile(tables({{0, 1, {{kRtGroupIcon, kTable | 24}}},
                               {1, 0, {{0x80000000u | 0x7FFFFFF0u, kTable | 48}}},
                               {0, 0, {}}}))
             .build();
       },
       kNotValid + kResourcesOutsideFile},
      {"GroupNamesAMissingImage",
       [plainGroup] {
         auto resources = plainGroup();
         resources.erase(resources.begin());
         return PeFile(resourceSection(resources)).build();
       },
       "names icon image 1, which the file does not hold"},
      {"ImageOutsideTheFile",
       [plainGroup] {
         Bytes section = resourceSection(plainGroup());
         ByteBuilder patched;
         patched.bytes(section).patchU32(firstDataEntry(section), 0x7FFF0000);
         return PeFile(patched.build()).build();
       },
       "icon image 1 lies outside the file"},
      {"GroupOutsideTheFile",
       [icon] {
         // Only the group: its data entry is the first.
         auto resources = groupResources(icon, PeName::named("G"), 1033, 1);
         Bytes section = resourceSection({resources.back()});
         ByteBuilder patched;
         patched.bytes(section).patchU32(firstDataEntry(section) + 4, 0x7FFFFFFF);
         return PeFile(patched.build()).build();
       },
       "its directory lies outside the file"},
      {"GroupShorterThanItsEntries",
       [] {
         return PeFile(resourceSection({{kRtGroupIcon, PeName::number(1), 1033,
                                         ByteBuilder().u16(0).u16(1).u16(3).build()}}))
             .build();
       },
       "its directory is shorter than its 3 entries"},
      {"CursorImageWithoutRoomForItsHotspot",
       [] {
         const Bytes group =
             ByteBuilder().u16(0).u16(2).u16(1).u16(32).u16(64).u16(1).u16(1).u32(2).u16(1).build();
         return PeFile(resourceSection({{kRtCursor, PeName::number(1), 1033, {0, 0}},
                                        {kRtGroupCursor, PeName::number(1), 1033, group}}))
             .build();
       },
       "cursor image 1 is too short to hold its hotspot"},
      {"GroupsNameOneImageOverAndOver",
       [icon] {
         // 40 groups of 60 entries each naming image 1: 2400 copies of one image.
         std::vector<PeResource> resources = {
             {kRtIcon, PeName::number(1), 1033, Bytes(icon.begin() + 22, icon.end())}};
         ByteBuilder group;
         group.u16(0).u16(1).u16(60);
         for (int i = 0; i < 60; ++i) group.u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(0).u16(1);
         for (std::uint16_t g = 1; g <= 40; ++g) {
           resources.push_back({kRtGroupIcon, PeName::number(g), 1033, group.build()});
         }
         return PeFile(resourceSection(resources)).build();
       },
       kOverGroupBytes},
      {"GroupsShareOneLongDirectory",
       [] {
         // One directory of 20000 entries naming an empty image, and 200 groups whose data
         // entries all lead to it: no image bytes, yet 200 files of 320 KB to give back.
         std::vector<PeResource> resources = {{kRtIcon, PeName::number(1), 1033, {}}};
         ByteBuilder group;
         group.u16(0).u16(1).u16(20000);
         for (int i = 0; i < 20000; ++i) {
           group.u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(0).u16(1);
         }
         resources.push_back({kRtGroupIcon, PeName::number(1), 1033, group.build()});
         for (std::uint16_t g = 2; g <= 200; ++g) {
           resources.push_back({kRtGroupIcon, PeName::number(g), 1033, {0, 0, 1, 0, 0, 0}});
         }
         Bytes section = resourceSection(resources);
         // The data entries follow one another: the image's, then the groups' in order.
         const std::size_t first = firstDataEntry(section) + 16;
         for (std::size_t g = 1; g < 200; ++g) {
           std::copy_n(section.begin() + static_cast<std::ptrdiff_t>(first), 8,
                       section.begin() + static_cast<std::ptrdiff_t>(first + 16 * g));
         }
         return PeFile(section).build();
       },
       kOverGroupBytes},
  };
}

class HostilePrograms : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePrograms, EndInTheirNamedOutcome) {
  const Bytes file = GetParam().file();
  ASSERT_TRUE(isProgramFile(file));
  std::string outcome;
  try {
    const std::vector<ResourceGroup> groups = readResourceGroups(file);
    ASSERT_FALSE(groups.empty());
    outcome = groups.front().problem;
    EXPECT_EQ(failureOf([&] { groupIconFile(file, groups.front()); }),
              groups.front().title() + ": " + outcome);
  } catch (const EInvalidGraphic& e) {
    outcome = e.message();
  }
  std::string expected = GetParam().outcome;
  if (const std::size_t at = expected.find("{size}"); at != std::string::npos) {
    expected.replace(at, 6, std::to_string(file.size()));
  }
  EXPECT_EQ(outcome, expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostilePrograms, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& layout) {
                           return std::string(layout.param.name);
                         });

}  // namespace
}  // namespace tarvello
