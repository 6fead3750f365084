// The public icon files: every one opens or fails with an icon message, and Mozilla's
// icons decode to what their reference pictures show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "formats/Icon.h"
#include "formats/Png.h"
#include "graphics/Display.h"
#include "graphics/Errors.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> iconFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".ico" || ext == ".cur" || ext == ".bak")) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class IconCorpus : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::corpusDir() / "ico";
    ASSERT_TRUE(fs::is_directory(folder_)) << folder_;
  }
  ScopedDisplay display_{Display{}};
  fs::path folder_;
};

TEST_F(IconCorpus, EveryFileOpensOrFailsWithAnIconMessage) {
  // The files that must fail, and why.
  const std::set<std::string> refused{
      // The image data is shorter than its header asks for.
      "image-rs/bad/Bad_smile-incorrect-image-length.ico",
      "image-rs/images/truncated_mask_32bpp.ico",
      "pillow/decompression_bomb.ico",
      // PNG streams that run on past the image data's stated length.
      "mozilla/ico-png/ico-size-2x2-png.ico",
      "mozilla/ico-png/ico-size-3x3-png.ico",
      "mozilla/ico-png/ico-size-4x4-png.ico",
      "mozilla/ico-png/ico-size-5x5-png.ico",
      // A picture of no pixels.
      "image-rs/pr-branches/images/bmp-32bpp-biWidth=biHeight=0.ico",
      "image-rs/pr-branches/images/bmp-biHeight=1.ico",
      // 2^31 bytes or more of image data, and run-length data besides.
      "image-rs/regression/crash-981fee302fe0fc543ee48292cc3d6ace7e97e633.ico",
      // PNG headers of hundreds of millions of pixels a side.
      "image-rs/regression/oom-0d0085eb7f66ea55d9119206235cd29e089b9140.ico",
      "image-rs/regression/oom-ff076e7064c13ec1f8e2c5bbbfb7a77a08db2361.ico",
      // A bit count and compressions the layout does not have.
      "mozilla/ico-bmp-corrupted/invalid-bpp.ico",
      "mozilla/ico-bmp-corrupted/invalid-compression-RLE4.ico",
      "mozilla/ico-bmp-corrupted/invalid-compression-RLE8.ico",
      "mozilla/ico-bmp-corrupted/invalid-compression.ico",
      // Cursor files (type 2).
      "pillow/deerstalker.cur",
      "pillow/mask_1.cur",
      "pillow/mask_L.cur",
      "pillow/no_cursors.cur",
  };
  std::set<std::string> failed;
  std::size_t opened = 0;
  for (const fs::path& file : iconFiles(folder_)) {
    const std::string name = fs::relative(file, folder_).generic_string();
    TIcon icon;
    try {
      icon.LoadFromFile(file.string());
      const IconPicture* picture = icon.Handle();
      ASSERT_NE(picture, nullptr) << name;
      EXPECT_EQ(picture->width(), icon.Width()) << name;
      EXPECT_EQ(picture->height(), icon.Height()) << name;
      ++opened;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.message() == kIconImageNotValid || e.message() == kStreamReadError)
          << name << ": " << e.message();
      failed.insert(name);
    }
  }
  EXPECT_EQ(failed, refused);
  EXPECT_GT(opened, 100u);
}

// A picture as it shows over white: opacity where there is some, else the mask.
std::vector<Argb> overWhite(const IconPicture& picture) {
  std::vector<Argb> shown;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * picture.width() + x;
      int a = 255;
      if (!picture.alpha.empty()) {
        a = picture.alpha[i];
      } else if ((getPixel(*picture.mask, x, y) & 0xFFFFFF) != 0) {
        a = 0;
      }
      Argb c = getPixel(*picture.color, x, y);
      Argb out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        int v = static_cast<int>((c >> shift) & 0xFF);
        out |= static_cast<Argb>((v * a + 255 * (255 - a) + 127) / 255) << shift;
      }
      shown.push_back(out);
    }
  }
  return shown;
}

std::vector<Argb> overWhite(const RgbaImage& image) {
  std::vector<Argb> shown;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const int a = image.rgba[i + 3];
    Argb out = 0;
    for (int c = 0; c < 3; ++c) {
      out = (out << 8) |
            static_cast<Argb>(
                (image.rgba[i + static_cast<std::size_t>(c)] * a + 255 * (255 - a) + 127) / 255);
    }
    shown.push_back(out);
  }
  return shown;
}

TEST_F(IconCorpus, MozillaIconsShowWhatTheirReferencesShow) {
  // Every depth, sizes that end inside a byte or a word, masks, alpha, PNG entries, and
  // a four-image file whose 32 x 32 image is the one chosen.
  const fs::path mozilla = folder_ / "mozilla";
  std::vector<std::pair<fs::path, fs::path>> pairs;
  for (const fs::path& file : iconFiles(mozilla)) {
    fs::path reference = file;
    reference.replace_extension(".png");
    if (file.filename() == "mixed-bmp-png.ico")
      reference = file.parent_path() / "mixed-bmp-png32.png";
    if (fs::exists(reference)) pairs.emplace_back(file, reference);
  }
  ASSERT_GT(pairs.size(), 90u);
  std::size_t compared = 0;
  for (const auto& [file, reference] : pairs) {
    const std::string name = fs::relative(file, mozilla).generic_string();
    TIcon icon;
    icon.LoadFromFile(file.string());
    const IconPicture* picture = nullptr;
    try {
      picture = icon.Handle();
    } catch (const EInvalidGraphic&) {
      continue;  // the refusals above
    }
    const std::vector<std::uint8_t> png = test::readFile(reference.string());
    const RgbaImage expected = decodePng(png, png.size());
    ASSERT_EQ(picture->width(), expected.width) << name;
    ASSERT_EQ(picture->height(), expected.height) << name;
    const std::vector<Argb> ours = overWhite(*picture);
    const std::vector<Argb> theirs = overWhite(expected);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      for (int shift = 0; shift <= 16; shift += 8) {
        int d = static_cast<int>((ours[i] >> shift) & 0xFF) -
                static_cast<int>((theirs[i] >> shift) & 0xFF);
        if (d > 1 || d < -1) {
          ++differing;
          break;
        }
      }
    }
    EXPECT_EQ(differing, 0u) << name;
    ++compared;
  }
  EXPECT_EQ(compared, pairs.size() - 4);
}

}  // namespace
}  // namespace tarvello
