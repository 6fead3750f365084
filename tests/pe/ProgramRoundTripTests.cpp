// Programs and libraries that MinGW-w64's windres and linkers built around our icons and
// public ones: each group comes back out as the file that went in, and wrestool (icoutils)
// agrees on every image's bytes and directory fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/IconTool.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u16At(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t u32At(const Bytes& b, std::size_t at) {
  return u16At(b, at) | u16At(b, at + 2) << 16;
}

// Where each group of Fixtures.rc came from, and the name extract gives it.
struct Group {
  const char* written;  // NAME_LANG.ico or .cur after the fixture's stem
  const char* source;   // made-* in the build's fixture folder, else under tests/data/ico
  const char* name;     // for wrestool
  int language;
};

const std::vector<Group> kGroups = {
    {"APPICON_1031.ico", "made-classic.ico", "APPICON", 1031},
    {"APPICON_1033.ico", "made-app.ico", "APPICON", 1033},
    {"CLASSIC_1033.ico", "made-classic.ico", "CLASSIC", 1033},
    {"101_1033.ico", "pillow/python.ico", "101", 1033},
    {"102_1033.ico", "image-rs/images/multiple_entries_with_different_bit_depth.ico", "102", 1033},
    {"103_1033.ico", "mejico-extra/order/icon_reorder.ico", "103", 1033},
    {"104_1033.ico", "mejico-extra/order/icon_gap.ico", "104", 1033},
    {"105_1033.ico", "mozilla/ico-mixed/mixed-bmp-png.ico", "105", 1033},
    {"POINTER_1033.cur", "made-pointer.cur", "POINTER", 1033},
    {"201_1033.cur", "pillow/deerstalker.cur", "201", 1033},
    {"202_1031.cur", "made-hand.cur", "202", 1031},
};

std::string sourcePath(const Group& group) {
  const std::string source = group.source;
  if (source.rfind("made-", 0) == 0) return std::string(TARVELLO_PE_FIXTURES) + "/" + source;
  return test::corpusFile("ico/" + source);
}

bool isCursor(const Group& group) { return std::string(group.written).ends_with(".cur"); }

// Whether the file's images follow its directory in order, each right after the one
// before, and end the file: the layout make writes and extract gives back.
bool laidOutInOrder(const Bytes& file) {
  const std::size_t count = u16At(file, 4);
  std::size_t next = 6 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    if (u32At(file, 6 + 16 * i + 12) != next) return false;
    next += u32At(file, 6 + 16 * i + 8);
  }
  return next == file.size();
}

Bytes imageOf(const Bytes& file, std::size_t index, std::uint32_t size) {
  const std::size_t offset = u32At(file, 6 + 16 * index + 12);
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
               file.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

struct Fixture {
  const char* name;
  const char* path;
  std::uint16_t magic;  // PE32 or PE32+
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

class BuiltPrograms : public testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    ASSERT_STRNE(GetParam().path, "")
        << "the MinGW-w64 cross tools were missing at configure time; scripts/setup installs them";
    ASSERT_TRUE(std::filesystem::exists(GetParam().path)) << GetParam().path;
  }
  test::TempDir dir;
};

TEST_P(BuiltPrograms, AreOfTheirFormat) {
  const Bytes file = test::readFile(GetParam().path);
  const std::size_t pe = u32At(file, 0x3C);
  EXPECT_EQ(u32At(file, pe), 0x00004550u);
  EXPECT_EQ(u16At(file, pe + 24), GetParam().magic);
}

TEST_P(BuiltPrograms, GiveBackEveryGroupAsTheFileThatWentIn) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = icontool::run(
      {"extract", "--format", "ico", "-d", dir.path().string(), GetParam().path}, out, err);
  ASSERT_EQ(status, 0) << err.str();
  const std::string stem = std::filesystem::path(GetParam().path).stem().string();
  std::set<std::string> written;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) written.insert(line);
  std::set<std::string> expected;
  for (const Group& group : kGroups) expected.insert(dir.file(stem + "_" + group.written));
  EXPECT_EQ(written, expected);

  for (const Group& group : kGroups) {
    SCOPED_TRACE(group.written);
    const Bytes original = test::readFile(sourcePath(group));
    const Bytes extracted = test::readFile(dir.file(stem + "_" + group.written));
    if (std::string(group.source).rfind("made-", 0) == 0) {
      ASSERT_TRUE(laidOutInOrder(original)) << "make lays its images out in directory order";
    }
    if (laidOutInOrder(original)) {
      EXPECT_EQ(extracted, original);
      continue;
    }
    // Laid out otherwise: the same header, directory fields and images, offsets apart.
    const std::size_t count = u16At(original, 4);
    ASSERT_EQ(Bytes(extracted.begin(), extracted.begin() + 6),
              Bytes(original.begin(), original.begin() + 6));
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = 6 + 16 * i;
      EXPECT_EQ(Bytes(extracted.begin() + entry, extracted.begin() + entry + 12),
                Bytes(original.begin() + entry, original.begin() + entry + 12))
          << "entry " << i;
      const std::uint32_t size = u32At(original, entry + 8);
      EXPECT_EQ(imageOf(extracted, i, size), imageOf(original, i, size)) << "entry " << i;
    }
    EXPECT_TRUE(laidOutInOrder(extracted));
  }
}

// wrestool writes each group's file too, with three differences of its own: a cursor
// entry's byte count includes the 4 bytes of hotspot that the image resource starts
// with (the image itself is written without them); a cursor entry's colour byte is 0,
// since a cursor group has no room for it (extract gives 2^bits back for a bitmap of
// fewer than 8 bits, as the made cursor had it); and bytes may follow the last image.
TEST_P(BuiltPrograms, WrestoolAgreesOnEveryImageAndDirectoryField) {
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(
      icontool::run({"extract", "--format", "ico", "-d", dir.path().string(), GetParam().path}, out,
                    err),
      0)
      << err.str();
  const std::string stem = std::filesystem::path(GetParam().path).stem().string();
  for (const Group& group : kGroups) {
    SCOPED_TRACE(group.written);
    const std::string theirs = dir.file(std::string("wrestool-") + group.written);
    const test::CommandResult run = test::runCommand(
        {"wrestool", "-x", isCursor(group) ? "--type=12" : "--type=14",
         std::string("--name=") + group.name, "--language=" + std::to_string(group.language), "-o",
         theirs, GetParam().path});
    ASSERT_EQ(run.status, 0) << run.output;
    const Bytes ours = test::readFile(dir.file(stem + "_" + group.written));
    const Bytes wrestool = test::readFile(theirs);
    ASSERT_GE(wrestool.size(), 6u);
    EXPECT_EQ(Bytes(wrestool.begin(), wrestool.begin() + 6), Bytes(ours.begin(), ours.begin() + 6));
    const std::size_t count = u16At(ours, 4);
    ASSERT_GE(wrestool.size(), 6 + 16 * count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = 6 + 16 * i;
      Bytes fields(ours.begin() + entry, ours.begin() + entry + 8);
      if (isCursor(group)) fields[2] = 0;
      EXPECT_EQ(Bytes(wrestool.begin() + entry, wrestool.begin() + entry + 8), fields)
          << "entry " << i;
      const std::uint32_t size = u32At(ours, entry + 8);
      EXPECT_EQ(u32At(wrestool, entry + 8), size + (isCursor(group) ? 4 : 0)) << "entry " << i;
      ASSERT_LE(u32At(wrestool, entry + 12) + std::size_t{size}, wrestool.size());
      EXPECT_EQ(imageOf(wrestool, i, size), imageOf(ours, i, size)) << "entry " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BuiltPrograms,
                         testing::Values(Fixture{"Exe64", TARVELLO_PE_FIXTURE64, 0x20B},
                                         Fixture{"Dll32", TARVELLO_PE_FIXTURE32, 0x10B}),
                         [](const testing::TestParamInfo<Fixture>& fixture) {
                           return std::string(fixture.param.name);
                         });

}  // namespace
}  // namespace tarvello
