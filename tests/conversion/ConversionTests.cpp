// Open and Convert by path, as tarvello-convert runs them: the files the window's commands
// write, with no dialog and no preview, and what the command line adds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/Errors.h"
#include "conversion/Commands.h"
#include "conversion/Conversion.h"
#include "support/IcoBuilder.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::TempDir;

Argb gradient(int x, int y) {
  return makeArgb(static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 5), 200, 255);
}

// Half-opaque where x > y, masked where x == y.
Argb soft(int x, int y) {
  return makeArgb(static_cast<std::uint8_t>(x * 9), 90, 40, x > y ? 128 : 255);
}
bool diagonal(int x, int y) { return x == y; }

// A dialog that gives one name, once.
class OneName : public FileDialog {
 public:
  bool Execute() override {
    if (!next) return false;
    name = *next;
    next.reset();
    return true;
  }
  std::string FileName() const override { return name; }
  std::optional<std::string> next;
  std::string name;
};

class ByPath : public testing::Test {
 protected:
  // The files the window's commands write from `source`, through their dialogs.
  void convertInTheWindow(const std::string& source, const std::vector<std::string>& targets) {
    TImageList list;
    OneName openDialog;
    OneName saveDialog;
    WindowState state;
    ConversionCommands commands(list, openDialog, saveDialog, state);
    openDialog.next = source;
    commands.Open1Click();
    for (const std::string& target : targets) {
      saveDialog.next = target;
      commands.Save1Click();
    }
  }

  TempDir dir;
};

TEST_F(ByPath, WritesEveryByteTheWindowsCommandsWrite) {
  for (const std::string& source : {dir.write("a.bmp", test::bitmapFile24(11, 4, gradient)),
                                    dir.write("b.ico", test::iconFile32(16, 16, soft, diagonal))}) {
    SCOPED_TRACE(source);
    convertInTheWindow(source, {dir.file("window.ico"), dir.file("window.bmp")});
    TImageList list;
    Conversion conversion(list);
    EXPECT_EQ(conversion.open(source), openKind(source));
    ASSERT_TRUE(conversion.holdsPicture());
    EXPECT_EQ(conversion.convert(dir.file("path.ico")), PictureKind::Icon);
    EXPECT_EQ(conversion.convert(dir.file("path.bmp")), PictureKind::Bitmap);
    EXPECT_EQ(test::readFile(dir.file("path.ico")), test::readFile(dir.file("window.ico")));
    EXPECT_EQ(test::readFile(dir.file("path.bmp")), test::readFile(dir.file("window.bmp")));
  }
}

// The window's previews are given the picture at the steps where Open and Convert give
// it; a failure before that step leaves what they held.
TEST_F(ByPath, ShownPicturesComeAtTheirStepsOnly) {
  TImageList list;
  Conversion conversion(list);
  Picture source;
  conversion.open(dir.write("b.ico", test::iconFile32(16, 16, soft, diagonal)), &source);
  ASSERT_NE(source.icon(), nullptr);
  EXPECT_EQ(source.icon()->Width(), 16);  // as read, not as the list holds it
  EXPECT_EQ(list.Width(), 32);

  EXPECT_THROW(conversion.open(dir.file("missing.bmp"), &source), EFOpenError);
  EXPECT_NE(source.icon(), nullptr);

  Picture result;
  EXPECT_THROW(conversion.convert(dir.file("no-folder/out.bmp"), &result), EFCreateError);
  ASSERT_NE(result.bitmap(), nullptr);
  EXPECT_EQ(result.bitmap()->Width(), 32);
}

TEST_F(ByPath, ChosenIconEntryIsReadAtItsOwnSize) {
  test::IcoEntry small;
  small.width = small.height = 16;
  small.data = test::DibImage(16, 16, 32).fill(0xFFFF0000).build();
  test::IcoEntry large;
  large.width = large.height = 48;
  large.data = test::DibImage(48, 48, 32).fill(0xFF00FF00).build();
  const std::string source =
      dir.write("two.ico", test::IcoBuilder().entry(small).entry(large).build());

  TImageList standard;
  Conversion(standard).open(source);
  EXPECT_EQ(standard.Width(), 32);

  ConversionOptions options;
  options.iconEntry = EntryChoice{EntryChoice::By::Largest};
  TImageList chosen;
  Conversion(chosen, options).open(source);
  EXPECT_EQ(chosen.Width(), 48);
  EXPECT_EQ(chosen.Height(), 48);
}

// A chosen image costs the directory and its own bytes: a file of 2 GiB (sparse, so it
// needs no disk) whose directory names a few hundred bytes opens as that image, where the
// whole file would be refused as longer than anything read whole.
TEST_F(ByPath, ChosenIconEntryOfAHugeFileCostsItsOwnBytes) {
  test::IcoEntry entry;
  entry.width = entry.height = 24;
  entry.data = test::DibImage(24, 24, 32).fill(0xFF0000FF).build();
  const std::string source = dir.write("huge.ico", test::IcoBuilder().entry(entry).build());
  ASSERT_EQ(::truncate(source.c_str(), std::int64_t{2} << 30), 0);

  TImageList whole;
  EXPECT_THROW(Conversion(whole).open(source), EFOpenError);

  ConversionOptions options;
  options.iconEntry = EntryChoice{EntryChoice::By::Smallest};
  TImageList chosen;
  Conversion conversion(chosen, options);
  conversion.open(source);
  EXPECT_EQ(chosen.Width(), 24);
  EXPECT_EQ(chosen.Height(), 24);
  conversion.convert(dir.file("out.ico"));
  // The icon written is the one image, not the 2 GiB it came from.
  EXPECT_LT(std::filesystem::file_size(dir.file("out.ico")), 4096u);
}

// Keeping the alpha changes a bitmap made from an icon and nothing else.
TEST_F(ByPath, KeptAlphaChangesOnlyABitmapMadeFromAnIcon) {
  ConversionOptions keep;
  keep.keepAlpha = true;
  const std::string icon = dir.write("b.ico", test::iconFile32(32, 32, soft, diagonal));
  const std::string bitmap = dir.write("a.bmp", test::bitmapFile24(11, 4, gradient));
  for (const std::string& source : {icon, bitmap}) {
    SCOPED_TRACE(source);
    TImageList plainList;
    Conversion plain(plainList);
    plain.open(source);
    plain.convert(dir.file("plain.ico"));
    plain.convert(dir.file("plain.bmp"));
    TImageList keptList;
    Conversion kept(keptList, keep);
    kept.open(source);
    kept.convert(dir.file("kept.ico"));
    kept.convert(dir.file("kept.bmp"));
    EXPECT_EQ(test::readFile(dir.file("kept.ico")), test::readFile(dir.file("plain.ico")));
    const std::vector<std::uint8_t> keptBitmap = test::readFile(dir.file("kept.bmp"));
    if (source == icon) {
      ASSERT_GT(keptBitmap.size(), 30u);
      EXPECT_EQ(keptBitmap[14], 124);  // a version-5 header, with alpha
      EXPECT_EQ(keptBitmap[28], 32);
    } else {
      EXPECT_EQ(keptBitmap, test::readFile(dir.file("plain.bmp")));
    }
  }
}

}  // namespace
}  // namespace tarvello
