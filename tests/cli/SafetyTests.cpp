// What tarvello-icon reads and writes when files are hostile or named against it: icons
// read through their directory whatever the file's length, sources never written over,
// JSON that parses for any file name, refusals that name the cap that stopped them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolRuns.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsWrite.h"
#include "codecs/png/PngWrite.h"
#include "codecs/ico/Directory.h"
#include "icontool/IconCheck.h"
#include "io/ByteSource.h"
#include "support/IcoBuilder.h"
#include "support/InspectFixtures.h"
#include "support/PeBuilder.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::Result;
using test::runIcon;

class ToolSafety : public ::testing::Test {
 protected:
  test::TempDir dir;

  // An icon of one small entry, its data right after the directory, in a file made
  // `length` bytes long by a hole after it.
  std::string sparseIcon(const std::string& name, std::uint64_t length) {
    // After the sound icon is written, truncate grows the file to length, leaving a hole that
    // reads as zeros and that the file system need not store.
    const std::string path = dir.write(name, test::soundIcon());
    // truncate returns 0 on success. EXPECT_EQ records a failure but lets the test go on.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    return path;
  }
};

TEST_F(ToolSafety, ReadingThroughTheDirectoryCostsTheBytesItNamesNotTheFilesLength) {
  // sound is the icon's real size, the most that reading all of its entries may cost.
  const std::uint64_t sound = test::soundIcon().size();
  const std::uint64_t entries = listIconEntries(test::soundIcon())->entries.size();
  // 100 << 30 bytes is 100 GiB.
  const std::string huge = sparseIcon("huge.ico", std::uint64_t{100} << 30);
  const limits::Limits caps;
  // The check path and the plain listing are both run, each with a fresh source, so bytesRead
  // counts only that path's reads.
  for (const bool check : {false, true}) {
    std::unique_ptr<ByteSource> source = openByteSource(huge);
    IconFileReader reader(*source, caps);
    if (check) {
      const IconInspection inspection = inspectIcon(reader, IconKind::Icon, caps);
      EXPECT_EQ(inspection.entries.size(), entries);
      // Every entry's data read once, with the header, the directory and a look at each
      // image's headers; nothing of the hole.
      EXPECT_LE(source->bytesRead(), sound + 6 + entries * 16 + entries * kImageHeadersBytes);
    } else {
      const std::optional<IconDirectory> directory = listIconEntries(reader);
      ASSERT_TRUE(directory);
      EXPECT_EQ(directory->entries.size(), entries);
      // The header, the directory and the headers of each image.
      EXPECT_LE(source->bytesRead(), 6 + entries * 16 + entries * kImageHeadersBytes);
    }
  }
}

TEST_F(ToolSafety, CommandsOnAHundredGibibyteSparseIconReadOnlyItsEntries) {
  // Read whole, the file would be refused as too large or fail to be allocated.
  const std::string huge = sparseIcon("huge.ico", std::uint64_t{100} << 30);
  std::filesystem::create_directory(dir.file("out"));
  const Result listed = runIcon({"list", huge});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::size_t entries = listIconEntries(test::soundIcon())->entries.size();
  // rfind with position 0 returns 0 only when the output begins with the listing's first line.
  EXPECT_EQ(listed.out.rfind(huge + ": icon, " + std::to_string(entries) + " entries\n", 0), 0u)
      << listed.out;
  const Result checked = runIcon({"check", huge});
  EXPECT_EQ(checked.err, "");
  const Result extracted = runIcon({"extract", "-d", dir.file("out"), huge});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  // Entry 2's PNG is written, so extraction went past the first entry of the 100 GiB file.
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/huge_2_256x256_32.png")));
}

TEST_F(ToolSafety, AnEntryLongerThanTheStorageCapIsRefusedNamingTheCap) {
  // The entry claims 0x80000000 bytes, which is 2147483648, over the 1024 MiB cap.
  std::vector<std::uint8_t> bytes = test::IcoBuilder()
                                        .entry(test::IcoEntry{16, 16, 0, 0, 1, 32,
                                                              test::DibImage(16, 16, 32).build(),
                                                              0x80000000u, std::nullopt})
                                        .build();
  const std::string path = dir.write("long.ico", bytes);
  // 3 << 30 makes the file 3 GiB, long enough to hold the claimed 2 GiB, so the refusal can only
  // come from the cap and not from the data running past the end.
  ASSERT_EQ(::truncate(path.c_str(), off_t{3} << 30), 0);
  const Result extracted = runIcon({"extract", "-d", dir.path().string(), path});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(extracted.err, "tarvello-icon: " + path +
                               ": entry 0: Image data of 2147483648 bytes is over the limit of "
                               "1024 MiB.\n");
  // check looks at such an entry as far as its headers and says what they show.
  const Result checked = runIcon({"check", path});
  EXPECT_EQ(checked.err, "");
  EXPECT_NE(checked.out.find("the directory gives it 2147483648 bytes"), std::string::npos)
      << checked.out;
}

TEST_F(ToolSafety, AnEndlessDeviceIsJudgedByItsFirstBytes) {
  // /dev/zero never ends, so the tool must decide from its header, whose type reads 0, and stop
  // there.
  const Result checked = runIcon({"check", "/dev/zero"});
  EXPECT_EQ(checked.status, 1);
  // check gives this as a finding on standard output; list gives it as a failure on standard
  // error.
  EXPECT_EQ(checked.out,
            "/dev/zero: error: the header's type is 0, where icons have 1 and cursors 2.\n");
  const Result listed = runIcon({"list", "/dev/zero"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "tarvello-icon: /dev/zero: the header's type is 0, where icons have 1 "
                        "and cursors 2.\n");
}

TEST_F(ToolSafety, MakeRefusesATargetThatIsOneOfItsSources) {
  // PNG bytes stored under an .ico name.
  const std::string png = dir.write("s.ico", test::pngStream(16, 16, std::vector<Argb>(256, 0xFF112233)));
  ASSERT_EQ(::symlink(png.c_str(), dir.file("link.ico").c_str()), 0);
  struct Case {
    std::vector<std::string> sources;
    std::string target;
    std::string named;
  };
  // The four cases are: target and source as one path; target a link to the source; source given
  // as a link to the target; and the source named twice, with the target spelling the same file
  // through "./". In each, the message names the source as it was given.
  for (const Case& c : {Case{{png}, png, png}, Case{{png}, dir.file("link.ico"), png},
                        Case{{dir.file("link.ico")}, png, dir.file("link.ico")},
                        Case{{png, png}, dir.file("./s.ico"), png}}) {
    std::vector<std::string> arguments{"make"};
    arguments.insert(arguments.end(), c.sources.begin(), c.sources.end());
    arguments.insert(arguments.end(), {"-o", c.target});
    const Result made = runIcon(arguments);
    EXPECT_EQ(made.status, 1) << c.target;
    EXPECT_EQ(made.err, "tarvello-icon: " + c.target + ": the target is the source " + c.named +
                            "; left as it is.\n");
    // The source's bytes must be unchanged after every refused run.
    EXPECT_EQ(test::readFile(png), test::pngStream(16, 16, std::vector<Argb>(256, 0xFF112233)));
  }
  // The same source with a different target is made, so the refusals above come from the clash
  // alone.
  EXPECT_EQ(runIcon({"make", png, "-o", dir.file("other.ico")}).status, 0);
}

TEST_F(ToolSafety, ExtractNeverWritesOverASourceAndGivesTheSameForAnyJobs) {
  const std::vector<std::uint8_t> sound = test::soundIcon();
  std::string first;
  // Each run starts from an emptied folder, so one run's outputs cannot change the next.
  for (const char* jobs : {"1", "2", "4"}) {
    std::filesystem::remove_all(dir.file("run"));
    std::filesystem::create_directory(dir.file("run"));
    const std::string a = dir.file("run/a.ico");
    // The second source bears the name of the first one's first image.
    const std::string second = dir.file("run/a_0_16x16_32.png");
    dir.write("run/a.ico", sound);
    dir.write("run/a_0_16x16_32.png", sound);
    const Result result = runIcon({"extract", "--jobs", jobs, "-d", dir.file("run"), a, second});
    // The refused entry makes the run exit 1, and the second source keeps its bytes.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::readFile(second), sound) << jobs;
    EXPECT_NE(result.err.find("a.ico: entry 0: its target " + second +
                              " is one of the files being read; not written"),
              std::string::npos)
        << result.err;
    // Both streams are joined and compared across job counts, so what is printed, and in what
    // order, must not depend on how the work is split. first is set on the first pass and is never
    // empty afterwards, since standard error holds the refusal.
    const std::string outcome = result.out + "|" + result.err;
    if (first.empty()) first = outcome;
    EXPECT_EQ(outcome, first) << "--jobs " << jobs;
  }
}

// macOS icons and programs take part in naming as icons do: a picture whose name is a
// source's, directly or through a link, is refused before anything is written, for
// any --jobs. Each kind's first output name is learnt from a run alone.
TEST_F(ToolSafety, ExtractOfMacIconsAndProgramsPlansEveryNameBeforeWriting) {
  const std::vector<std::uint8_t> sound = test::soundIcon();
  // A 128x128 picture with every byte 0x7F, stored as one PNG element with code ic07.
  RgbaImage picture{128, 128, std::vector<std::uint8_t>(128 * 128 * 4, 0x7F)};
  const std::vector<std::uint8_t> macIcon = assembleIcns({{icnsCode("ic07"), encodePng(picture)}});
  // The program holds the sound icon as one group, APP in language 1033.
  std::vector<test::PeResource> resources =
      test::groupResources(sound, test::PeName::named("APP"), 1033, 1);
  const std::vector<std::uint8_t> program =
      test::PeFile(test::resourceSection(resources)).plus64().build();
  struct Case {
    const char* what;
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> options;
    // Whether the second source is reached through a link named as the picture.
    bool throughLink;
  };
  const Case cases[] = {
      {"macOS icon", "m.icns", macIcon, {}, false},
      {"macOS icon, link", "m.icns", macIcon, {"--format", "bmp"}, true},
      {"program", "p.exe", program, {}, false},
      {"program, link", "p.exe", program, {}, true},
      {"program group whole", "p.exe", program, {"--format", "ico"}, false},
      {"program group whole, link", "p.exe", program, {"--format", "ico"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.file("alone"));
    std::filesystem::create_directory(dir.file("alone"));
    const std::string alone = dir.write(std::string("alone/") + c.name, c.bytes);
    std::vector<std::string> arguments{"extract"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-d", dir.file("alone"), alone});
    const Result single = runIcon(arguments);
    ASSERT_EQ(single.status, 0) << single.err;
    // The first line of standard output is the first path written; its file name is what the
    // clashing second source will be called.
    const std::string firstName =
        std::filesystem::path(single.out.substr(0, single.out.find('\n'))).filename().string();

    std::string first;
    for (const char* jobs : {"1", "2", "4"}) {
      std::filesystem::remove_all(dir.file("run"));
      std::filesystem::create_directory(dir.file("run"));
      const std::string source = dir.write(std::string("run/") + c.name, c.bytes);
      const std::string other = dir.write("run/other.ico", sound);
      const std::string clash = dir.file("run/" + firstName);
      // With a link, the clash name points at the other source, which is given on the command line
      // by its real path. Without one, the clash file is itself the second source.
      if (c.throughLink) {
        ASSERT_EQ(::symlink(other.c_str(), clash.c_str()), 0);
      } else {
        dir.write("run/" + firstName, sound);
      }
      std::vector<std::string> run{"extract", "--jobs", jobs};
      run.insert(run.end(), c.options.begin(), c.options.end());
      run.insert(run.end(), {"-d", dir.file("run"), source, c.throughLink ? other : clash});
      const Result result = runIcon(run);
      EXPECT_EQ(result.status, 1) << jobs;
      // Neither the other source nor the clash may change, and the clash must not be listed as
      // written.
      EXPECT_EQ(test::readFile(other), sound) << jobs;
      EXPECT_EQ(test::readFile(clash), sound) << jobs;
      EXPECT_NE(result.err.find("its target " + clash +
                                " is one of the files being read; not written"),
                std::string::npos)
          << result.err;
      EXPECT_EQ(result.out.find(clash + "\n"), std::string::npos) << result.out;
      const std::string outcome = result.out + "|" + result.err;
      if (first.empty()) first = outcome;
      EXPECT_EQ(outcome, first) << "--jobs " << jobs;
    }
  }
}

TEST_F(ToolSafety, ListJsonParsesForNamesThatAreNotUtf8AndKeepsTheirBytes) {
  struct Case {
    const char* name;
    std::string readable;
    std::string hex;
  };
  // Each case pairs the name as the file field should show it, with the replacement character for
  // bytes that decode as nothing, with the hex of the raw bytes that fileBytes should carry.
  const std::vector<Case> cases{
      {"latin-1 e acute", "caf\xEF\xBF\xBD.ico", "636166e92e69636f"},
      {"lone continuation", "\xEF\xBF\xBDx.ico", "80782e69636f"},
      // Each byte that begins no sequence is a replacement character of its own.
      {"cut sequence", "a\xEF\xBF\xBD\xEF\xBF\xBD.ico", "61e2822e69636f"},
      {"surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.ico", "eda0802e69636f"},
  };
  // The names actually written, in the same order as the cases.
  const std::vector<std::string> raw{"caf\xE9.ico", "\x80x.ico", "a\xE2\x82.ico", "\xED\xA0\x80.ico"};
  std::vector<std::string> arguments{"list", "--json"};
  // Each raw name holds a copy of the sound icon, so list succeeds for every one of them.
  for (const std::string& name : raw) arguments.push_back(dir.write(name, test::soundIcon()));
  const std::string good = dir.write("gr\xC3\xBC\xC3\x9F.ico", test::soundIcon());
  arguments.push_back(good);
  const Result result = runIcon(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string json = dir.write("list.json", {result.out.begin(), result.out.end()});
  // For each object, the script takes the raw bytes from fileBytes when present and from the file
  // field's UTF-8 otherwise. It prints both base names in hex and whether the raw path exists,
  // which shows the bytes name the real file.
  const test::CommandResult parsed = test::runCommand(
      {"/usr/bin/python3", "-c",
       "import json,sys,os\n"
       "for d in json.load(open(sys.argv[1], encoding='utf-8')):\n"
       "  b = bytes.fromhex(d['fileBytes']) if 'fileBytes' in d else d['file'].encode()\n"
       "  print(os.path.basename(d['file']).encode().hex(), os.path.basename(b).hex(),"
       " os.path.exists(b))\n",
       json});
  ASSERT_EQ(parsed.status, 0) << parsed.output;
  std::string expected;
  auto hex = [](const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Each byte becomes two lowercase hex digits, high nibble first: 0xE9 gives "e9".
    for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    return out;
  };
  for (const Case& c : cases) expected += hex(c.readable) + " " + c.hex + " True\n";
  // A UTF-8 name needs no fileBytes, so its file field encodes back to the same bytes.
  expected += hex("gr\xC3\xBC\xC3\x9F.ico") + " " + hex("gr\xC3\xBC\xC3\x9F.ico") + " True\n";
  EXPECT_EQ(parsed.output, expected);
  // A name that is UTF-8 is given once.
  EXPECT_EQ(result.out.find("fileBytes\": \"" + hex(good)), std::string::npos);
}

}  // namespace
}  // namespace tarvello
