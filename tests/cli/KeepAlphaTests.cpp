// tarvello-convert --keep-alpha: an icon's bitmap keeps its transparency; nothing else changes.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/ConvertTool.h"
#include "support/Peers.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

int convert(const std::vector<std::string>& arguments, std::string* err = nullptr) {
  std::ostringstream out;
  std::ostringstream errors;
  const int status = cli::run(arguments, out, errors);
  if (err) *err = errors.str();
  return status;
}

// Soft and hard opacity in every row; pixel (1, 1) is masked and carries no opacity.
Argb art(int x, int y) {
  const std::uint8_t alpha = static_cast<std::uint8_t>(x == 1 && y == 1 ? 0 : 40 + 70 * x);
  return makeArgb(static_cast<std::uint8_t>(10 + 60 * x), static_cast<std::uint8_t>(200 - 50 * y),
                  77, alpha);
}

class KeepAlpha : public testing::Test {
 protected:
  std::string icon() {
    return dir.write("a.ico",
                     test::iconFile32(4, 3, art, [](int x, int y) { return x == 1 && y == 1; }));
  }
  test::TempDir dir;
};

TEST_F(KeepAlpha, IconBecomesVersion5BitmapWithItsAlphaForThePeers) {
  std::string err;
  ASSERT_EQ(convert({"--icon-size", "4x3", "--keep-alpha", icon(), dir.file("a.bmp")}, &err), 0)
      << err;
  const std::vector<std::uint8_t> file = test::readFile(dir.file("a.bmp"));
  ASSERT_GT(file.size(), 30u);
  EXPECT_EQ(file[14], 124);
  EXPECT_EQ(file[28], 32);

  std::vector<std::uint8_t> expected;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Argb c = art(x, y);
      const bool clear = x == 1 && y == 1;
      expected.insert(
          expected.end(),
          {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
           static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(clear ? 0 : c >> 24)});
    }
  }
  const test::PeerPicture pillow = test::pillowPicture(dir.file("a.bmp"));
  EXPECT_EQ(pillow.width, 4);
  // The masked pixel's colour is whatever the icon held; only its opacity is compared.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i / 4 == 5 && i % 4 != 3) continue;
    EXPECT_EQ(pillow.rgba[i], expected[i]) << "byte " << i;
  }
  EXPECT_EQ(test::imageMagickPicture(dir.file("a.bmp")).rgba, pillow.rgba);
}

TEST_F(KeepAlpha, ChangesNothingElse) {
  const std::string source = icon();
  ASSERT_EQ(convert({"--icon-size", "4x3", source, dir.file("plain.bmp"), dir.file("plain.ico")}),
            0);
  ASSERT_EQ(convert({"--keep-alpha", "--icon-size", "4x3", source, dir.file("kept.ico")}), 0);
  EXPECT_EQ(test::readFile(dir.file("kept.ico")), test::readFile(dir.file("plain.ico")));
  EXPECT_EQ(test::readFile(dir.file("plain.bmp"))[14], 40);

  // A bitmap source has no transparency to keep: its bitmap is written as without the option.
  ASSERT_EQ(convert({dir.file("plain.bmp"), dir.file("again.bmp")}), 0);
  ASSERT_EQ(convert({"--keep-alpha", dir.file("plain.bmp"), dir.file("kept.bmp")}), 0);
  EXPECT_EQ(test::readFile(dir.file("kept.bmp")), test::readFile(dir.file("again.bmp")));
}

}  // namespace
}  // namespace tarvello
