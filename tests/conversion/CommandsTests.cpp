// Open and Convert driven end to end with scripted dialogs, through the working image
// list, into real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "conversion/Commands.h"
#include "conversion/PictureKind.h"
#include "base/Errors.h"
#include "graphics/Display.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::TempDir;

// A dialog that answers with the next scripted name, or cancels when there is none.
class ScriptedDialog : public FileDialog {
 public:
  // Every showing is counted, cancels included. A scripted name is handed out once and then
  // cleared, so the next showing cancels unless a new name is scripted.
  bool Execute() override {
    ++shown;
    if (!next) return false;
    name = *next;
    next.reset();
    return true;
  }
  std::string FileName() const override { return name; }

  std::optional<std::string> next;
  std::string name;
  int shown = 0;
};

Argb gradient(int x, int y) {
  // x * 2 and y * 5 stay under 256 for every size used here: 99 gives 198 and 47 gives 235. The
  // channels never wrap.
  return makeArgb(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 5), 200);
}

// Each pixel of a surface, top row first.
std::vector<Argb> pixelsOf(const Surface& surface) {
  std::vector<Argb> pixels(static_cast<std::size_t>(surface.width()) * surface.height());
  for (int y = 0; y < surface.height(); ++y) {
    readRow(surface, y, pixels.data() + static_cast<std::size_t>(y) * surface.width());
  }
  return pixels;
}

// The mask holds one bit a pixel, most significant bit first. Pixel x is bit 7 − x % 8 of byte x /
// 8, so x = 10 is bit 5 of byte 1. A set bit anywhere returns true.
bool anyMaskBitSet(const Surface& mask) {
  for (int y = 0; y < mask.height(); ++y) {
    for (int x = 0; x < mask.width(); ++x) {
      if ((mask.scanLine(y)[x / 8] >> (7 - x % 8)) & 1) return true;
    }
  }
  return false;
}

class CommandsTest : public ::testing::Test {
 protected:
  // Scripts the name the dialog will return, then clicks. Without a script the same click cancels.
  void open(const std::string& path) {
    openDialog.next = path;
    commands.Open1Click();
  }
  void convert(const std::string& path) {
    saveDialog.next = path;
    commands.Save1Click();
  }
  // The file a Convert wrote, read back as a bitmap or an icon.
  template <typename Kind>
  static Kind written(const std::string& path) {
    Kind read;
    read.LoadFromFile(path);
    return read;
  }
  // The "(no failure)" text makes a command that does not throw fail a comparison with any
  // expected message.
  std::string message(const std::function<void()>& command) {
    try {
      command();
    } catch (const Exception& failure) {
      return failure.message();
    }
    return "(no failure)";
  }

  TempDir dir;
  TImageList imageList;
  ScriptedDialog openDialog;
  ScriptedDialog saveDialog;
  WindowState state;
  // Declared last, so the list, both dialogs and the state are constructed before they are passed
  // in.
  ConversionCommands commands{imageList, openDialog, saveDialog, state};
};

TEST(PictureKindTest, ExtensionDecidesTheKindOfEveryPath) {
  struct Case {
    const char* path;
    const char* extension;
    PictureKind opens;
    PictureKind converts;
  };
  // Only .bmp, in any case, opens as a bitmap, and only .ico converts to an icon. A dot in a
  // folder name or a drive prefix never counts as an extension, and a path with no extension opens
  // as an icon but converts to a bitmap.
  const Case cases[] = {
      {"C:\\pics\\cat.bmp", ".bmp", PictureKind::Bitmap, PictureKind::Bitmap},
      {"C:\\pics\\cat.Ico", ".Ico", PictureKind::Icon, PictureKind::Icon},
      {"C:\\pics\\cat", "", PictureKind::Icon, PictureKind::Bitmap},
      {"C:\\pics.old\\cat", "", PictureKind::Icon, PictureKind::Bitmap},
      {"C:\\pics\\cat.", ".", PictureKind::Icon, PictureKind::Bitmap},
      {"C:\\pics\\cat.ico.bmp", ".bmp", PictureKind::Bitmap, PictureKind::Bitmap},
      {"C:\\pics\\cat.png", ".png", PictureKind::Icon, PictureKind::Bitmap},
      {"/home/u/pics.old/cat", "", PictureKind::Icon, PictureKind::Bitmap},
      {"/home/u/cat.BMP", ".BMP", PictureKind::Bitmap, PictureKind::Bitmap},
      {"out.ICO", ".ICO", PictureKind::Icon, PictureKind::Icon},
      {"C:cat.bmp", ".bmp", PictureKind::Bitmap, PictureKind::Bitmap},
      {"C:cat", "", PictureKind::Icon, PictureKind::Bitmap},
      // Letters outside a to z keep their bytes, so this is not ".ICO".
      {"cat.\xC3\xAD"
       "co",
       ".\xC3\xAD"
       "co",
       PictureKind::Icon, PictureKind::Bitmap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(extensionOf(c.path), c.extension);
    EXPECT_EQ(openKind(c.path), c.opens);
    EXPECT_EQ(convertKind(c.path), c.converts);
  }
}

TEST_F(CommandsTest, ConvertBeforeAnyOpenShowsNoDialogAndWritesNothing) {
  // With nothing opened the save dialog is never shown, even with a name scripted.
  saveDialog.next = dir.file("out.ico");
  commands.Save1Click();
  EXPECT_EQ(saveDialog.shown, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.ico")));
  EXPECT_TRUE(state.targetImage.empty());
  EXPECT_EQ(state.lblTarget, "");
}

TEST_F(CommandsTest, CancellingEitherDialogChangesNothing) {
  open(dir.write("a.bmp", test::bitmapFile24(5, 4, gradient)));
  convert(dir.file("first.ico"));
  ASSERT_EQ(state.lblTarget, "Icon");

  // Neither dialog has a name scripted, so both cancel. Their counts reach two while the list,
  // both previews and both labels keep what the first pair of clicks made.
  commands.Open1Click();  // cancelled: nothing scripted
  commands.Save1Click();
  EXPECT_EQ(openDialog.shown, 2);
  EXPECT_EQ(saveDialog.shown, 2);
  EXPECT_EQ(imageList.Count(), 1);
  EXPECT_EQ(imageList.Width(), 5);
  EXPECT_NE(state.sourceImage.bitmap(), nullptr);
  EXPECT_NE(state.targetImage.icon(), nullptr);
  EXPECT_EQ(state.lblSource, "Bitmap");
  EXPECT_EQ(state.lblTarget, "Icon");
}

TEST_F(CommandsTest, BitmapKeepsItsSizeAndComesOutOpaqueBothWays) {
  open(dir.write("wide.bmp", test::bitmapFile24(100, 37, gradient)));
  EXPECT_EQ(imageList.Width(), 100);
  EXPECT_EQ(imageList.Height(), 37);
  EXPECT_EQ(state.lblSource, "Bitmap");

  convert(dir.file("wide.ico"));
  TIcon icon = written<TIcon>(dir.file("wide.ico"));
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 100);
  EXPECT_EQ(picture->height(), 37);
  // No mask bit set means the whole icon is opaque.
  EXPECT_FALSE(anyMaskBitSet(*picture->mask));
  EXPECT_EQ(state.lblTarget, "Icon");

  // Any name without ".ico" gives a 32-bit bitmap whose pixels equal the source's exactly.
  convert(dir.file("wide.bmp.out"));  // no ".ico": a bitmap
  TBitmap bitmap = written<TBitmap>(dir.file("wide.bmp.out"));
  ASSERT_EQ(bitmap.Width(), 100);
  ASSERT_EQ(bitmap.Height(), 37);
  EXPECT_EQ(bitmap.surface()->bitsPerPixel(), 32);
  std::vector<Argb> pixels = pixelsOf(*bitmap.surface());
  for (int y = 0; y < 37; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(pixels[y * 100 + x], gradient(x, y)) << x << "," << y;
  }
  EXPECT_EQ(state.lblTarget, "Bitmap");
}

TEST_F(CommandsTest, EveryIconComesOutAtTheStandardSize) {
  for (int side : {16, 48}) {
    SCOPED_TRACE(side);
    std::string source =
        dir.write("i" + std::to_string(side) + ".ico",
                  test::iconFile32(side, side, gradient, [](int, int) { return false; }));
    open(source);
    // Icons of 16 and 48 both enter the list at 32 × 32, and so do both kinds of file written from
    // them.
    EXPECT_EQ(imageList.Width(), 32);
    EXPECT_EQ(imageList.Height(), 32);
    EXPECT_EQ(state.lblSource, "Icon");
    // The source preview keeps the size of the image chosen from the file.
    ASSERT_NE(state.sourceImage.icon(), nullptr);
    EXPECT_EQ(state.sourceImage.icon()->Width(), side);

    convert(dir.file("out.ico"));
    TIcon icon = written<TIcon>(dir.file("out.ico"));
    ASSERT_NE(icon.Handle(), nullptr);
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    convert(dir.file("out.bmp"));
    TBitmap bitmap = written<TBitmap>(dir.file("out.bmp"));
    EXPECT_EQ(bitmap.Width(), 32);
    EXPECT_EQ(bitmap.Height(), 32);
  }
}

TEST_F(CommandsTest, IconTurnsWhereTransparentIntoWhiteAndBlendsPartialOpacity) {
  // Left half transparent through the mask, the right half opaque red except one column
  // of half-opaque blue.
  auto transparent = [](int x, int) { return x < 16; };
  auto pixel = [](int x, int) -> Argb {
    if (x < 16) return makeArgb(0, 200, 0, 0);
    if (x == 20) return makeArgb(0, 0, 255, 128);
    return makeArgb(255, 0, 0, 255);
  };
  open(dir.write("t.ico", test::iconFile32(32, 32, pixel, transparent)));
  convert(dir.file("t.bmp"));
  TBitmap bitmap = written<TBitmap>(dir.file("t.bmp"));
  std::vector<Argb> pixels = pixelsOf(*bitmap.surface());
  // Pixel 3 is transparent through the mask and comes out white, whatever its own color. Pixel 25
  // stays red.
  EXPECT_EQ(pixels[5 * 32 + 3], makeArgb(255, 255, 255));
  EXPECT_EQ(pixels[5 * 32 + 25], makeArgb(255, 0, 0));
  Argb blended = pixels[5 * 32 + 20];
  EXPECT_NEAR((blended >> 16) & 0xFF, 127, 2);  // blue at half over white
  EXPECT_NEAR(blended & 0xFF, 255, 1);
}

TEST_F(CommandsTest, SuccessfulOpenEmptiesTheResultButKeepsItsLabel) {
  open(dir.write("a.bmp", test::bitmapFile24(4, 4, gradient)));
  convert(dir.file("a.ico"));
  open(dir.write("b.bmp", test::bitmapFile24(6, 3, gradient)));
  // A new open clears the result image, but the target label still names the last conversion's
  // kind.
  EXPECT_TRUE(state.targetImage.empty());
  EXPECT_EQ(state.lblTarget, "Icon");
  EXPECT_EQ(imageList.Width(), 6);
  EXPECT_EQ(imageList.Height(), 3);
}

TEST_F(CommandsTest, DamagedIconFailsAfterTheListWasEmptied) {
  open(dir.write("a.bmp", test::bitmapFile24(9, 7, gradient)));
  // A valid header with no directory entry at all.
  std::string damaged = dir.write("bad.ico", {0, 0, 1, 0, 0, 0});
  EXPECT_EQ(message([&] { open(damaged); }), kIconImageNotValid);
  EXPECT_EQ(imageList.Count(), 0);
  EXPECT_EQ(imageList.Width(), 32);
  EXPECT_NE(state.sourceImage.bitmap(), nullptr);
  EXPECT_EQ(state.lblSource, "Bitmap");

  convert(dir.file("after.ico"));
  EXPECT_EQ(saveDialog.shown, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("after.ico")));
}

TEST_F(CommandsTest, UnreadableFileLeavesThePreviousPictureConvertible) {
  open(dir.write("a.bmp", test::bitmapFile24(9, 7, gradient)));
  std::string missing = dir.file("missing.bmp");
  // A missing file, a PNG signature cut short, a full signature with nothing after it, and a
  // bitmap with the wrong magic each fail before the list is emptied. The earlier 9 × 7 picture
  // still converts.
  EXPECT_EQ(message([&] { open(missing); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  EXPECT_EQ(message([&] { open(dir.write("png.png", {0x89, 'P', 'N', 'G'})); }), kStreamReadError);
  EXPECT_EQ(message([&] {
              open(dir.write("picture.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}));
            }),
            kIconImageNotValid);
  EXPECT_EQ(message([&] {
              open(dir.write("notbmp.bmp", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            }),
            kBitmapImageNotValid);
  EXPECT_EQ(state.lblSource, "Bitmap");

  convert(dir.file("still.bmp"));
  TBitmap bitmap = written<TBitmap>(dir.file("still.bmp"));
  EXPECT_EQ(bitmap.Width(), 9);
  EXPECT_EQ(bitmap.Height(), 7);
}

TEST_F(CommandsTest, RepeatedConvertsWriteTheSamePictureAndReplaceFiles) {
  open(dir.write("a.bmp", test::bitmapFile24(12, 5, gradient)));
  std::string existing = dir.write("one.ico", {1, 2, 3});
  // Converting onto an existing file replaces its three bytes. Both converts write identical
  // files.
  convert(existing);
  convert(dir.file("two.ico"));
  std::vector<std::uint8_t> one = test::readFile(existing);
  EXPECT_EQ(one.size(), 126u + 8 * 5 + 4 * 5);
  EXPECT_EQ(one, test::readFile(dir.file("two.ico")));
}

TEST_F(CommandsTest, TargetThatCannotBeCreatedStillShowsTheResult) {
  open(dir.write("a.bmp", test::bitmapFile24(3, 3, gradient)));
  // A target in a folder that does not exist fails to be created. The conversion made before it
  // stays shown, with its label and the list unchanged.
  convert(dir.file("a.bmp.ico"));
  ASSERT_EQ(state.lblTarget, "Icon");
  std::string target = dir.file("no-such-folder/out.bmp");
  EXPECT_EQ(message([&] { convert(target); }),
            "Cannot create file \"" + target + "\". No such file or directory");
  EXPECT_NE(state.targetImage.bitmap(), nullptr);
  EXPECT_EQ(state.lblTarget, "Icon");
  EXPECT_EQ(imageList.Count(), 1);
}

TEST_F(CommandsTest, ZeroLengthBitmapLeavesNothingToConvert) {
  // A zero-length bitmap leaves an empty list under a Bitmap label, so Convert shows no dialog.
  open(dir.write("empty.bmp", {}));
  EXPECT_EQ(imageList.Count(), 0);
  EXPECT_EQ(state.lblSource, "Bitmap");
  convert(dir.file("out.ico"));
  EXPECT_EQ(saveDialog.shown, 0);
}

TEST_F(CommandsTest, BitmapsAreWrittenAtTheDisplayDepth) {
  ScopedDisplay display(Display{24, 1, 32, 32});
  open(dir.write("a.bmp", test::bitmapFile24(3, 1, gradient)));
  convert(dir.file("out.bmp"));
  std::vector<std::uint8_t> file = test::readFile(dir.file("out.bmp"));
  // A BMP's 54-byte header plus one row of 3 pixels at 3 bytes, padded from 9 to 12, gives 66
  // bytes. Byte 28 is the header's bits-per-pixel field, which matches the scoped display's depth
  // of 24.
  ASSERT_EQ(file.size(), 66u);
  EXPECT_EQ(file[28], 24);
}

}  // namespace
}  // namespace tarvello
