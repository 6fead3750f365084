// The program icon kept in dist/ is what the icon tool draws today: a change to the design
// that was not drawn again (or a PNG edited by hand) shows here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DistSupport.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

TEST(ProgramIcon, KeptPngsAreWhatTheToolDraws) {
  test::TempDir drawn;
  test::CommandResult result = test::runCommand({TARVELLO_DRAW_ICON, drawn.path().string()});
  ASSERT_EQ(result.status, 0) << result.output;

  const fs::path kept = fs::path(TARVELLO_SOURCE_DIR) / "dist/icons/hicolor";
  EXPECT_EQ(test::filesUnder(drawn.path()), test::filesUnder(kept));
  for (const std::string& file : test::filesUnder(kept)) {
    SCOPED_TRACE(file);
    test::PngPixels expected = test::readPng(kept / file);
    test::PngPixels actual = test::readPng(drawn.path() / file);
    ASSERT_GT(expected.width, 0);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    // One step either way is rounding in the last bit of the arithmetic, not a change of
    // design; PNG bytes differ between zlib versions, so pixels are compared, not files.
    int worst = 0;
    for (std::size_t i = 0; i < expected.rgba.size(); ++i) {
      worst = std::max(worst, std::abs(expected.rgba[i] - actual.rgba[i]));
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(ProgramIcon, ToolReportsAFolderItCannotWrite) {
  test::TempDir dir;
  // A file where the tool needs a folder.
  const std::string blocked = dir.write("blocked", {1});
  test::CommandResult result = test::runCommand({TARVELLO_DRAW_ICON, blocked});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Cannot create file \"" + blocked + "/16x16/apps/"),
            std::string::npos)
      << result.output;
}

}  // namespace
}  // namespace tarvello
