// tarvello-icon on Windows program files: list, check and extract take each icon or cursor
// group as a file of its own, extract --format ico writes each group whole, make takes a
// program's largest group or the one --group names, and a broken group is reported on
// its own line while the others are still handled.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolRuns.h"
#include "codecs/ico/IconAssemble.h"
#include "support/PeBuilder.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::groupResources;
using test::PeFile;
using test::PeName;
using test::PeResource;
using test::Result;
using test::runIcon;
using Bytes = std::vector<std::uint8_t>;

// Pixels differ by index, with green taking the index's low byte, so each made entry has bytes of
// its own and a copy can be told from a re-encoding.
RgbaImage square(int side, std::uint8_t red) {
  RgbaImage image{side, side, {}};
  for (int i = 0; i < side * side; ++i) {
    image.rgba.insert(image.rgba.end(), {red, static_cast<std::uint8_t>(i), 40, 255});
  }
  return image;
}

// Encodes a square of each side as a 32-bit BGRA entry and assembles them, with any hotspots, into
// one file's bytes; later tests compare extracted and made files against exactly these bytes.
Bytes icon(std::vector<int> sides, std::uint8_t red, std::vector<Hotspot> hotspots = {}) {
  std::vector<EncodedEntry> entries;
  for (const int side : sides)
    entries.push_back(encodeIconEntry(square(side, red), EntryEncoding::Bgra32));
  return assembleIconFile(entries, hotspots);
}

class ProgramFileCommands : public ::testing::Test {
 protected:
  // One program file holds three good groups, with textual and numeric names in two languages,
  // plus a broken group, so each test sees good and broken groups side by side.
  void SetUp() override {
    std::vector<PeResource> resources;
    for (auto& r : groupResources(app, PeName::named("APP"), 1033, 1)) resources.push_back(r);
    for (auto& r : groupResources(small, PeName::number(7), 1031, 10)) resources.push_back(r);
    for (auto& r : groupResources(pointer, PeName::named("POINTER"), 1033, 1)) {
      resources.push_back(r);
    }
    // A group naming icon image 99, which no resource is.
    resources.push_back({14, PeName::named("BROKEN"), 1033, brokenGroup()});
    program = dir.write("tool.exe", PeFile(test::resourceSection(resources)).plus64().build());
  }

  // Static, so the findings test can append the same broken group to a program of its own.
  static Bytes brokenGroup() {
    Bytes group = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 99, 0};
    return group;
  }

  test::TempDir dir;
  const Bytes app = icon({48, 32, 16}, 200);
  const Bytes small = icon({16}, 10);
  const Bytes pointer = icon({32}, 90, {{4, 5}});
  std::string program;
  // This is the tail shared by every report of the broken group; each test puts the tool's prefix
  // and the program path in front of it.
  const std::string broken =
      ": icon group BROKEN, language 1033: names icon image 99, which "
      "the file does not hold.\n";
};

// The broken group makes the run exit 1 and is reported on standard error, yet the three good
// groups are still listed in full on standard output.
TEST_F(ProgramFileCommands, ListGivesEachGroupAsItsFileAndReportsTheBrokenOne) {
  const Result result = runIcon({"list", program});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-icon: " + program + broken);
  // Offsets follow a 6-byte header and 16 bytes per entry, so APP's first image starts at 6 + 3 *
  // 16 = 54 and the next ones where the last ends: 54 + 9640 = 9694, then 13958. Sizes are a
  // 40-byte header, 4 bytes a pixel and a mask row padded to 4 bytes: 48x48 gives 40 + 9216 + 48 *
  // 8 = 9640.
  EXPECT_EQ(result.out, program +
                            ": icon group APP, language 1033: icon, 3 entries\n"
                            "  0: 48x48, 32 bpp, BMP, 9640 bytes at offset 54\n"
                            "  1: 32x32, 32 bpp, BMP, 4264 bytes at offset 9694\n"
                            "  2: 16x16, 32 bpp, BMP, 1128 bytes at offset 13958\n" +
                            program +
                            ": icon group 7, language 1031: icon, 1 entry\n"
                            "  0: 16x16, 32 bpp, BMP, 1128 bytes at offset 22\n" +
                            program +
                            ": cursor group POINTER, language 1033: cursor, 1 entry\n"
                            "  0: 32x32, 32 bpp, BMP, 4264 bytes at offset 22, hotspot 4,5\n");
}

TEST_F(ProgramFileCommands, ListJsonIsOneValidDocumentWithEachGroupNamed) {
  // The program is named twice, so its three good groups appear twice: six objects in all. The
  // broken group goes to standard error, not into the document.
  const Result result = runIcon({"list", "--json", program, program});
  EXPECT_EQ(result.status, 1);
  const std::string json = dir.write("list.json", {result.out.begin(), result.out.end()});
  // Python's own JSON reader judges whether the output is one valid document; only the first three
  // objects' group, type and count are printed.
  const test::CommandResult parsed =
      test::runCommand({"/usr/bin/python3", "-c",
                        "import json,sys; d=json.load(open(sys.argv[1])); "
                        "print(len(d), [(o['group'], o['type'], o['count']) for o in d[:3]])",
                        json});
  ASSERT_EQ(parsed.status, 0) << parsed.output << result.out;
  EXPECT_EQ(parsed.output,
            "6 [({'name': 'APP', 'language': 1033}, 'icon', 3), "
            "({'id': 7, 'language': 1031}, 'icon', 1), "
            "({'name': 'POINTER', 'language': 1033}, 'cursor', 1)]\n");
}

TEST_F(ProgramFileCommands, CheckNamesEachGroupInItsFindings) {
  const Result result = runIcon({"check", program});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  // Only the broken group is an error; the made groups lack sizes, which are warnings.
  EXPECT_NE(result.out.find(program + ": icon group BROKEN, language 1033: error: names icon "
                                      "image 99, which the file does not hold.\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(program + ": icon group APP, language 1033: warning: "),
            std::string::npos)
      << result.out;
  // The run's status of 1 must come from BROKEN alone, so APP may carry warnings but no error
  // line.
  EXPECT_EQ(result.out.find("APP, language 1033: error"), std::string::npos) << result.out;
}

TEST_F(ProgramFileCommands, ExtractIcoWritesEachGroupWholeNamedByNameAndLanguage) {
  const std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  const Result result = runIcon({"extract", "--format", "ico", "-d", out, program});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-icon: " + program + broken);
  // Each group is written to a file named from the program's stem, the group's name or number, and
  // its language. Icon groups take .ico and cursor groups .cur, and each file's bytes must equal
  // those the group was built from.
  const std::string appIcon = out + "/tool_APP_1033.ico";
  const std::string smallIcon = out + "/tool_7_1031.ico";
  const std::string pointerCursor = out + "/tool_POINTER_1033.cur";
  EXPECT_EQ(result.out, appIcon + "\n" + smallIcon + "\n" + pointerCursor + "\n");
  EXPECT_EQ(test::readFile(appIcon), app);
  EXPECT_EQ(test::readFile(smallIcon), small);
  EXPECT_EQ(test::readFile(pointerCursor), pointer);
}

TEST_F(ProgramFileCommands, ExtractPicturesNamesThemAfterTheirGroup) {
  // --entry largest takes one picture per group, named as the group's file plus entry index, size
  // and bit depth.
  const Result result =
      runIcon({"extract", "--format", "bmp", "--entry", "largest", "-d", dir.path(), program});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, dir.file("tool_APP_1033_0_48x48_32.bmp") + "\n" +
                            dir.file("tool_7_1031_0_16x16_32.bmp") + "\n" +
                            dir.file("tool_POINTER_1033_0_32x32_32.bmp") + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("tool_APP_1033_0_48x48_32.bmp")));
}

// --format ico only applies to programs, so a plain icon file fails with status 1 and nothing
// written. Pairing it with --entry is a usage error, status 2.
TEST_F(ProgramFileCommands, ExtractIcoRefusesOtherFilesAndAChosenEntry) {
  const std::string plain = dir.write("plain.ico", app);
  Result result = runIcon({"extract", "--format", "ico", "-d", dir.path(), plain});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tarvello-icon: " + plain +
                            ": --format ico takes the icon and cursor groups out of Windows "
                            "programs and libraries; this file is none.\n");
  result = runIcon({"extract", "--format", "ico", "--entry", "0", program});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--entry"), std::string::npos) << result.err;
  // With no -d the output would land in the working folder, so its absence there shows nothing was
  // written.
  EXPECT_FALSE(std::filesystem::exists("tool_APP_1033.ico"));
}

TEST_F(ProgramFileCommands, MakeTakesTheLargestGroupOrTheOneNamed) {
  // Sizes the sources hold exactly are copied untouched, so the made images are the
  // group's own.
  const std::string largest = dir.file("largest.ico");
  // 48, 32 and 16 are exactly APP's sizes, so the made file equals app byte for byte, which also
  // shows that make picked APP, the largest group, unasked.
  Result result = runIcon({"make", "--sizes", "48,32,16", program, "-o", largest});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::readFile(largest), app);

  const std::string named = dir.file("named.ico");
  // "#7" names the group by its number: the 16x16 group in language 1031.
  result = runIcon({"make", "--sizes", "16", "--group", "#7", program, "-o", named});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::readFile(named), small);

  result = runIcon({"make", "--group", "NOSUCH", program, "-o", dir.file("none.ico")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-icon: " + program +
                            ": Program file has no icon or cursor group named NOSUCH.\n");
  // A named group that is broken fails with the same line that list gives for it.
  result = runIcon({"make", "--group", "BROKEN", program, "-o", dir.file("none.ico")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tarvello-icon: " + program + broken);
}

TEST_F(ProgramFileCommands, CheckGivesWhatOnlyProgramsHaveAfterEachGroupsOwnFindings) {
  // APP's second entry claims 4 bytes more than its image; icon image 30 and cursor image 9
  // are named by no group.
  std::vector<PeResource> resources = groupResources(app, PeName::named("APP"), 1033, 1);
  // 6 skips the group's header, 14 the first entry, and 8 more reaches the second entry's byte
  // count. 4264 has low byte 168, so adding 4 there makes 4268 without a carry, as the expected
  // warning says.
  resources.back().data[6 + 14 + 8] += 4;
  for (auto& r : groupResources(pointer, PeName::named("POINTER"), 1033, 1)) resources.push_back(r);
  // Types 3 and 1 are the Windows resource types of single icon and cursor images.
  resources.push_back({3, PeName::number(30), 1033, {1, 2, 3, 4, 5}});
  resources.push_back({1, PeName::number(9), 1031, {0, 0, 0, 0}});
  resources.push_back({14, PeName::named("BROKEN"), 1033, brokenGroup()});
  const std::string file =
      dir.write("findings.dll", PeFile(test::resourceSection(resources)).build());
  Result result = runIcon({"check", file});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  const std::string appLabel = file + ": icon group APP, language 1033: ";
  const std::string lines[] = {
      appLabel + "warning: entry 1: the group gives it 4268 bytes, icon image 2 holds 4264.\n",
      file + ": icon group BROKEN, language 1033: error: names icon image 99, which the file "
             "does not hold.\n",
      file + ": warning: icon image 30, language 1033, of 5 bytes, is named by no icon group.\n",
      file + ": warning: cursor image 9, language 1031, of 4 bytes, is named by no cursor "
             "group.\n",
  };
  // Each expected line must be found at or after the one before it, so their order in the output
  // is checked as well as their presence.
  std::size_t after = 0;
  for (const std::string& line : lines) {
    const std::size_t at = result.out.find(line);
    ASSERT_NE(at, std::string::npos) << line << result.out;
    EXPECT_GE(at, after) << "out of order: " << line;
    after = at;
  }
  // The group's own findings come before what only the program has.
  EXPECT_LT(result.out.find(appLabel + "warning: no entry of"), result.out.find(lines[0]));
  // Without the broken group, only warnings are left: 0, and 1 with --strict.
  resources.pop_back();
  const std::string warned =
      dir.write("warned.dll", PeFile(test::resourceSection(resources)).build());
  EXPECT_EQ(runIcon({"check", warned}).status, 0);
  EXPECT_EQ(runIcon({"check", "--strict", warned}).status, 1);
}

TEST_F(ProgramFileCommands, MakeGroupNamesALanguageAsListGivesIt) {
  // Two groups share the name APP, in languages 1033 and 1031, so only a language can choose
  // between them.
  std::vector<PeResource> resources = groupResources(app, PeName::named("APP"), 1033, 1);
  for (auto& r : groupResources(small, PeName::named("APP"), 1031, 10)) resources.push_back(r);
  const std::string file = dir.write("two.exe", PeFile(test::resourceSection(resources)).build());
  struct Case {
    const char* group;
    const Bytes* made;  // null: refused with `refusal`
    const char* refusal;
  };
  // Names match regardless of case, as "app:1033" shows. A language the file does not hold is
  // refused with a list of the ones it does, here 1031 then 1033.
  const Case cases[] = {
      {"APP", &small, ""},  // the first language in the table: 1031
      {"app:1033", &app, ""},
      {"APP:1031", &small, ""},
      {"APP:1036", nullptr,
       "Program file has no icon or cursor group APP in language 1036; it has APP:1031, "
       "APP:1033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const std::string made = dir.file("made.ico");
    // Removed before each case, so a file left by an earlier case cannot spoil the refusing case's
    // check that nothing was made.
    std::filesystem::remove(made);
    const Result result =
        runIcon({"make", "--sizes", c.made == &app ? "48,32,16" : "16", "--group", c.group, file,
                 "-o", made});
    if (c.made) {
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(test::readFile(made), *c.made);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "tarvello-icon: " + file + ": " + c.refusal + ".\n");
      EXPECT_FALSE(std::filesystem::exists(made));
    }
  }
}

// Both files fail with one line each on standard error, and neither puts anything on standard
// output.
TEST_F(ProgramFileCommands, ProgramsWithoutIconsAndDamagedOnesFailOnOneLine) {
  const std::string empty = dir.write("empty.dll", PeFile(test::resourceSection({})).build());
  Bytes damaged = test::readFile(program);
  // Writing 0xFF to both bytes of the little-endian count makes it 65535.
  damaged[0x46] = 0xFF;  // the section count: the table now runs past the end
  damaged[0x47] = 0xFF;
  const std::string truncated = dir.write("damaged.dll", damaged);
  const Result result = runIcon({"list", empty, truncated});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tarvello-icon: " + empty + ": Program file holds no icons or cursors.\n" +
                            "tarvello-icon: " + truncated +
                            ": Program file is not valid: its headers run past the end of the "
                            "file.\n");
}

}  // namespace
}  // namespace tarvello
