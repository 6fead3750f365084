// The command lines' reading of a file name: its extension, compared without regard to
// case, and a name given another extension.
#include <gtest/gtest.h>

#include "base/FileNames.h"

namespace tarvello {
namespace {

struct NameCase {
  const char* name;
  const char* path;
  const char* extension;
  const char* asIcon;  // withFileExtension(path, ".ico")
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class FileName : public testing::TestWithParam<NameCase> {};

TEST_P(FileName, HasItsExtensionReplacedOrAdded) {
  const NameCase& c = GetParam();
  EXPECT_EQ(fileExtensionOf(c.path), c.extension);
  EXPECT_EQ(withFileExtension(c.path, ".ico"), c.asIcon);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileName,
    testing::Values(NameCase{"Plain", "cat.bmp", ".bmp", "cat.ico"},
                    NameCase{"InAFolder", "pics/cat.BMP", ".BMP", "pics/cat.ico"},
                    NameCase{"LastDotCounts", "cat.ico.bmp", ".bmp", "cat.ico.ico"},
                    NameCase{"NoExtension", "pics/cat", "", "pics/cat.ico"},
                    NameCase{"DotInTheFolderOnly", "pics.old/cat", "", "pics.old/cat.ico"},
                    NameCase{"LoneDot", "cat.", ".", "cat.ico"},
                    // A hidden file's name is not its extension.
                    NameCase{"HiddenFile", "pics/.icon1", "", "pics/.icon1.ico"},
                    NameCase{"HiddenFileWithExtension", ".cat.bmp", ".bmp", ".cat.ico"},
                    // Backslashes and colons are letters of a name here.
                    NameCase{"BackslashIsALetter", "v1.2\\cat", ".2\\cat", "v1.ico"},
                    NameCase{"ColonIsALetter", "shot:1.bmp", ".bmp", "shot:1.ico"}),
    [](const testing::TestParamInfo<NameCase>& c) { return std::string(c.param.name); });

TEST(FileNameExtension, IsComparedWithoutRegardToCaseOfAToZOnly) {
  EXPECT_TRUE(hasFileExtension("arrow.cur", ".cur"));
  EXPECT_TRUE(hasFileExtension("ARROW.CUR", ".cur"));
  EXPECT_TRUE(hasFileExtension("dir/arrow.Cur", ".CUR"));
  EXPECT_FALSE(hasFileExtension("arrow.cur.png", ".cur"));
  EXPECT_FALSE(hasFileExtension(".cur", ".cur"));
  EXPECT_FALSE(hasFileExtension("arrow.cu", ".cur"));
  // Letters beyond ASCII keep their bytes: the dotless I is no I.
  EXPECT_FALSE(
      hasFileExtension("a.\xC4\xB1"
                       "co",
                       ".ico"));
  EXPECT_EQ(upperAscii("a.\xC3\xAD"
                       "co"),
            "A.\xC3\xAD"
            "CO");
}

}  // namespace
}  // namespace tarvello
