// The public icon files: every one opens or fails with an icon message, and Mozilla's
// icons decode to what their reference pictures show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "base/Errors.h"
#include "formats/Icon.h"
#include "codecs/ico/IconRgba.h"
#include "formats/IconFile.h"
#include "formats/MaskPicture.h"
#include "codecs/png/Png.h"
#include "graphics/Display.h"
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
      // The colour rows are cut short. (A mask cut short is read as none, as Windows does:
      // image-rs/images/truncated_mask_32bpp.ico opens.)
      "image-rs/bad/Bad_smile-incorrect-image-length.ico",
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
    const RgbaImage expected = decodePng(png, png.size(), limits::Limits::inForce());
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

// What one decoder makes of an entry: its RGBA, or the failure's kind and message.
struct EntryOutcome {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  std::string failure;
  friend bool operator==(const EntryOutcome&, const EntryOutcome&) = default;
};

template <class Decode>
EntryOutcome outcomeOf(Decode decode) {
  EntryOutcome outcome;
  try {
    const RgbaImage image = decode();
    outcome.rgba = image.rgba;
    outcome.width = image.width;
    outcome.height = image.height;
  } catch (const EInvalidGraphic& e) {
    outcome.failure = std::string("invalid: ") + e.what();
  } catch (const EOutOfResources& e) {
    outcome.failure = std::string("resources: ") + e.what();
  }
  return outcome;
}

TEST_F(IconCorpus, TheRgbaDecoderGivesWhatTIconsDecoderGivesAtTheImagesOwnSize) {
  // The tools read entries straight into RGBA; the window's decoder goes through the
  // graphics services on a 32-bit display. Every entry of every public file, failures
  // included, must come out the same both ways.
  std::size_t decoded = 0;
  for (const fs::path& path : iconFiles(folder_)) {
    const std::vector<std::uint8_t> file = test::readFile(path.string());
    if (file.size() < kIconDirSize) continue;
    const std::size_t count = std::min<std::size_t>(
        file[4] | (file[5] << 8), (file.size() - kIconDirSize) / kIconDirEntrySize);
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(fs::relative(path, folder_).string() + " entry " + std::to_string(i));
      const ICONDIRENTRY entry = readIconEntry(file, i);
      const EntryOutcome direct =
          outcomeOf([&] { return decodeIconEntryRgba(file, entry, limits::Limits::inForce()); });
      const EntryOutcome throughSurfaces = outcomeOf([&] {
        const std::optional<ImageSize> size = iconImageSize(file, entry);
        if (!size) throw EInvalidGraphic(kIconImageNotValid);
        return iconPictureToRgba(*decodeIconImage(file, entry, size->width, size->height));
      });
      EXPECT_EQ(direct.failure, throughSurfaces.failure);
      EXPECT_EQ(direct.width, throughSurfaces.width);
      EXPECT_EQ(direct.height, throughSurfaces.height);
      EXPECT_TRUE(direct.rgba == throughSurfaces.rgba);
      if (direct.failure.empty()) ++decoded;
    }
  }
  EXPECT_GE(decoded, 150u);
}

// FNV-1a 64 over what a picture shows: each pixel's 0xAARRGGBB colour (lowest byte first),
// its mask bit and its opacity, rows from the top.
std::uint64_t iconChecksum(const IconPicture& picture) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  auto add = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const Argb c = getPixel(*picture.color, x, y);
      for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(c >> shift));
      add(static_cast<std::uint8_t>(getPixel(*picture.mask, x, y) & 1));
      if (!picture.alpha.empty()) {
        add(picture.alpha[static_cast<std::size_t>(y) * picture.width() + x]);
      }
    }
  }
  return hash;
}

struct PinnedIcon {
  const char* file;  // under ico/
  // The image chosen for 32 x 32 at its entry's size, and the same image at 13 x 21.
  std::uint64_t atEntrySize;
  std::uint64_t at13By21;
};

void PrintTo(const PinnedIcon& pinned, std::ostream* out) { *out << pinned.file; }

// Taken from the reader that decoded each image whole and stretched it, before images came
// to be read only at the pixels their entry's size shows; the two must agree on every file.
const PinnedIcon kPinnedIcons[] = {
    {"image-rs/images/bmp-24bpp-mask.ico", 0x93723204cd25872ull, 0xc1e18494fa55902full},
    {"image-rs/images/bmp-32bpp-alpha.ico", 0xafa264ce91637248ull, 0x8431a92b4f77eb03ull},
    {"image-rs/images/bmp-32bpp-conflicting-and-mask.ico", 0x6f1db5eca8714525ull,
     0xbe634e58ecea672bull},
    {"image-rs/images/bmp_v5_with_icc.ico", 0xe51a9b643caa4a4dull, 0xdb933ff845054ff2ull},
    {"image-rs/images/lenient-bpp.ico", 0x95160365a16a2325ull, 0xea4e7b8a7e63cb51ull},
    {"image-rs/images/multiple_entries_with_different_bit_depth.ico", 0x645d771d17684cc3ull,
     0xa0d567952a85d83cull},
    {"image-rs/images/png-32bpp-alpha.ico", 0xafa264ce91637248ull, 0x8431a92b4f77eb03ull},
    {"image-rs/images/png_l8.ico", 0x7777e88fe76e166bull, 0x5830204df43aea8eull},
    {"image-rs/images/png_rgb8.ico", 0x2d161ced449bb41eull, 0x77d6c6576eeb9a17ull},
    {"image-rs/images/smile.ico", 0xbad28752ecc0eaebull, 0x4fb393a8a7fffa57ull},
    {"image-rs/images/two-entry-order-test.ico", 0x66b58ace7a366733ull, 0x39366b950401e9aeull},
    {"image-rs/pr-branches/images/bmp-32bpp-conflicting-and-mask-reported-as-8bpp.ico",
     0x6f1db5eca8714525ull, 0xbe634e58ecea672bull},
    {"image-rs/pr-branches/images/bmp_0rgb_with_and_mask.ico", 0xcd67c647e6858f5ull,
     0x2f9a5f917f3de9b2ull},
    {"mejico-extra/order/icon.ico", 0x5a7f15ed89659a55ull, 0x4411abf1cb6a984bull},
    {"mejico-extra/order/icon_gap.ico", 0x5a7f15ed89659a55ull, 0x4411abf1cb6a984bull},
    {"mejico-extra/order/icon_gap.ico.bak", 0x5a7f15ed89659a55ull, 0x4411abf1cb6a984bull},
    {"mejico-extra/order/icon_reorder.ico", 0xf2917c8bdc0acce5ull, 0x184432fa7e185c1dull},
    {"mejico-extra/png/2png.ico", 0x47b142d454ec4f70ull, 0xc2d4cd599cda9a4aull},
    {"mozilla/cur/pointer.cur", 0xb4d6f17d3bfdb424ull, 0x3c03a008bbcf0dbeull},
    {"mozilla/ico-bmp-1bpp/ico-not-square-transparent-1bpp.ico", 0x21ce8c03ce83b488ull,
     0xe2066312b535364cull},
    {"mozilla/ico-bmp-1bpp/ico-partial-transparent-1bpp.ico", 0xe54f1b8c6ac4d0faull,
     0x2a4c73d1ab49b0d6ull},
    {"mozilla/ico-bmp-1bpp/ico-size-15x15-1bpp.ico", 0xa896c0bbdb4e8b74ull, 0xb18b722f4e0f9b5dull},
    {"mozilla/ico-bmp-1bpp/ico-size-16x16-1bpp.ico", 0x4db2e311dcf04662ull, 0x77e89f4657f7f206ull},
    {"mozilla/ico-bmp-1bpp/ico-size-17x17-1bpp.ico", 0x70bf065e0db4f139ull, 0xcb092852f9107c1dull},
    {"mozilla/ico-bmp-1bpp/ico-size-1x1-1bpp.ico", 0xe34315d923eb6a88ull, 0x6bc8e9692e3d0ad8ull},
    {"mozilla/ico-bmp-1bpp/ico-size-256x256-1bpp.ico", 0x9178a7d31b75ec85ull,
     0xc5ba915979bb1b6dull},
    {"mozilla/ico-bmp-1bpp/ico-size-2x2-1bpp.ico", 0x84bc04c05b56f670ull, 0x7dd8abf17cc76893ull},
    {"mozilla/ico-bmp-1bpp/ico-size-31x31-1bpp.ico", 0x9765dd92f9b80da4ull, 0xf49fee30d26363c5ull},
    {"mozilla/ico-bmp-1bpp/ico-size-32x32-1bpp.ico", 0x110383802d37c606ull, 0x2617b8f411fdb876ull},
    {"mozilla/ico-bmp-1bpp/ico-size-33x33-1bpp.ico", 0x938197464a2f50bbull, 0xa1f39c9e54a2aa87ull},
    {"mozilla/ico-bmp-1bpp/ico-size-3x3-1bpp.ico", 0xa5b042cd698ee53aull, 0x48b1f4329858e122ull},
    {"mozilla/ico-bmp-1bpp/ico-size-4x4-1bpp.ico", 0xd4c480f498ecf4b2ull, 0x417a7ebc42b8a0d3ull},
    {"mozilla/ico-bmp-1bpp/ico-size-5x5-1bpp.ico", 0xcac6a5369155e5f0ull, 0xff1d3fde61c536d7ull},
    {"mozilla/ico-bmp-1bpp/ico-size-6x6-1bpp.ico", 0xd1f68e7ff5c95ab3ull, 0x145524f5fffb87c5ull},
    {"mozilla/ico-bmp-1bpp/ico-size-7x7-1bpp.ico", 0x3ab03219413307cfull, 0x700a786f5dc0fda6ull},
    {"mozilla/ico-bmp-1bpp/ico-size-8x8-1bpp.ico", 0xc50d7d1c8cb0a5b7ull, 0xb34326dd39b87b91ull},
    {"mozilla/ico-bmp-1bpp/ico-size-9x9-1bpp.ico", 0xeaea5eafad5706cull, 0xabd782020d68662aull},
    {"mozilla/ico-bmp-1bpp/ico-transparent-1bpp.ico", 0x7c08e3b5f6abdb25ull, 0x6611ec76949eb3dbull},
    {"mozilla/ico-bmp-24bpp/ico-not-square-transparent-24bpp.ico", 0xb8c434dd4b224c5eull,
     0x6e5a46a0d7147984ull},
    {"mozilla/ico-bmp-24bpp/ico-partial-transparent-24bpp.ico", 0xeef94c12ae60ae9dull,
     0x7d9c6bfdd41310e5ull},
    {"mozilla/ico-bmp-24bpp/ico-size-15x15-24bpp.ico", 0x2222d6f2d5437f67ull,
     0x8e5498b2d707b18full},
    {"mozilla/ico-bmp-24bpp/ico-size-16x16-24bpp.ico", 0x678b9b0b00a429d0ull,
     0x983da692f6961e12ull},
    {"mozilla/ico-bmp-24bpp/ico-size-17x17-24bpp.ico", 0x9e36ece39e628710ull,
     0x5e231034c032ac2dull},
    {"mozilla/ico-bmp-24bpp/ico-size-1x1-24bpp.ico", 0x19d5f85cb95812bull, 0xc5dd973dd598d16bull},
    {"mozilla/ico-bmp-24bpp/ico-size-256x256-24bpp.ico", 0x8f3064031b835bb3ull,
     0x8fc82db2124d426dull},
    {"mozilla/ico-bmp-24bpp/ico-size-2x2-24bpp.ico", 0xcc7f03ae7231805full, 0x99d9619516c5f52full},
    {"mozilla/ico-bmp-24bpp/ico-size-31x31-24bpp.ico", 0x2687fccd263e3c8eull,
     0x35f714857ca00fbeull},
    {"mozilla/ico-bmp-24bpp/ico-size-32x32-24bpp.ico", 0xbb69a6fdc1b4d47eull, 0xaa5a85abe3d262bull},
    {"mozilla/ico-bmp-24bpp/ico-size-33x33-24bpp.ico", 0xdc741921f2599d1cull,
     0x6f61e2d31e41dfddull},
    {"mozilla/ico-bmp-24bpp/ico-size-3x3-24bpp.ico", 0x9bd0385894a0fed3ull, 0x245329094da2c0a0ull},
    {"mozilla/ico-bmp-24bpp/ico-size-4x4-24bpp.ico", 0xcafbd24ce7102aull, 0xae4c3a46537b0271ull},
    {"mozilla/ico-bmp-24bpp/ico-size-5x5-24bpp.ico", 0x639da7db015a6493ull, 0x2840ad7b1581c486ull},
    {"mozilla/ico-bmp-24bpp/ico-size-6x6-24bpp.ico", 0x1aceb8bd248631b0ull, 0x8b347b0e77431fa0ull},
    {"mozilla/ico-bmp-24bpp/ico-size-7x7-24bpp.ico", 0x59ad3a42290dcbc0ull, 0x680a6f75281da2b0ull},
    {"mozilla/ico-bmp-24bpp/ico-size-8x8-24bpp.ico", 0xdd95c6bc8af7484eull, 0xa486355ca983c4c3ull},
    {"mozilla/ico-bmp-24bpp/ico-size-9x9-24bpp.ico", 0x857f0ad8c6cd65dcull, 0xb51c57aa9a90b253ull},
    {"mozilla/ico-bmp-24bpp/ico-transparent-24bpp.ico", 0x7c08e3b5f6abdb25ull,
     0x6611ec76949eb3dbull},
    {"mozilla/ico-bmp-32bpp/ico-not-square-transparent-32bpp.ico", 0xfe0a983542af6329ull,
     0x5cafa89e96486cb7ull},
    {"mozilla/ico-bmp-32bpp/ico-partial-transparent-32bpp.ico", 0xa47c26a97fd9ab68ull,
     0xa91e909e7b71593aull},
    {"mozilla/ico-bmp-32bpp/ico-size-15x15-32bpp.ico", 0x2222d6f2d5437f67ull,
     0x8e5498b2d707b18full},
    {"mozilla/ico-bmp-32bpp/ico-size-16x16-32bpp.ico", 0x678b9b0b00a429d0ull,
     0x983da692f6961e12ull},
    {"mozilla/ico-bmp-32bpp/ico-size-17x17-32bpp.ico", 0x9e36ece39e628710ull,
     0x5e231034c032ac2dull},
    {"mozilla/ico-bmp-32bpp/ico-size-1x1-32bpp.ico", 0x19d5f85cb95812bull, 0xc5dd973dd598d16bull},
    {"mozilla/ico-bmp-32bpp/ico-size-256x256-32bpp.ico", 0x8f3064031b835bb3ull,
     0x8fc82db2124d426dull},
    {"mozilla/ico-bmp-32bpp/ico-size-2x2-32bpp.ico", 0xcc7f03ae7231805full, 0x99d9619516c5f52full},
    {"mozilla/ico-bmp-32bpp/ico-size-31x31-32bpp.ico", 0x2687fccd263e3c8eull,
     0x35f714857ca00fbeull},
    {"mozilla/ico-bmp-32bpp/ico-size-32x32-32bpp.ico", 0xbb69a6fdc1b4d47eull, 0xaa5a85abe3d262bull},
    {"mozilla/ico-bmp-32bpp/ico-size-33x33-32bpp.ico", 0xdc741921f2599d1cull,
     0x6f61e2d31e41dfddull},
    {"mozilla/ico-bmp-32bpp/ico-size-3x3-32bpp.ico", 0x9bd0385894a0fed3ull, 0x245329094da2c0a0ull},
    {"mozilla/ico-bmp-32bpp/ico-size-4x4-32bpp.ico", 0xcafbd24ce7102aull, 0xae4c3a46537b0271ull},
    {"mozilla/ico-bmp-32bpp/ico-size-5x5-32bpp.ico", 0x639da7db015a6493ull, 0x2840ad7b1581c486ull},
    {"mozilla/ico-bmp-32bpp/ico-size-6x6-32bpp.ico", 0x1aceb8bd248631b0ull, 0x8b347b0e77431fa0ull},
    {"mozilla/ico-bmp-32bpp/ico-size-7x7-32bpp.ico", 0x59ad3a42290dcbc0ull, 0x680a6f75281da2b0ull},
    {"mozilla/ico-bmp-32bpp/ico-size-8x8-32bpp.ico", 0xdd95c6bc8af7484eull, 0xa486355ca983c4c3ull},
    {"mozilla/ico-bmp-32bpp/ico-size-9x9-32bpp.ico", 0x857f0ad8c6cd65dcull, 0xb51c57aa9a90b253ull},
    {"mozilla/ico-bmp-32bpp/ico-transparent-32bpp.ico", 0x7c08e3b5f6abdb25ull,
     0x6611ec76949eb3dbull},
    {"mozilla/ico-bmp-4bpp/ico-not-square-transparent-4bpp.ico", 0xd0617d38ec3bee2dull,
     0xbf8e21679b942506ull},
    {"mozilla/ico-bmp-4bpp/ico-partial-transparent-4bpp.ico", 0x998bb1daef35b851ull,
     0xd015e4e8e75ef6fdull},
    {"mozilla/ico-bmp-4bpp/ico-size-15x15-4bpp.ico", 0x7f33f78a2494abfdull, 0x732fd5db93f53d86ull},
    {"mozilla/ico-bmp-4bpp/ico-size-16x16-4bpp.ico", 0x20b88615ab5f451bull, 0x96e6b28f8d1286b5ull},
    {"mozilla/ico-bmp-4bpp/ico-size-17x17-4bpp.ico", 0x8b5bebb78ec4b0d5ull, 0x4ff574cb180db61full},
    {"mozilla/ico-bmp-4bpp/ico-size-1x1-4bpp.ico", 0x3aaa91b07d0c7788ull, 0xc638c7c8a8b16cd8ull},
    {"mozilla/ico-bmp-4bpp/ico-size-256x256-4bpp.ico", 0x55bb35b2cdbbc499ull,
     0xc04fca83c23314d9ull},
    {"mozilla/ico-bmp-4bpp/ico-size-2x2-4bpp.ico", 0x571a96d27fe73929ull, 0xc6627711c894fd58ull},
    {"mozilla/ico-bmp-4bpp/ico-size-31x31-4bpp.ico", 0x30fb1240a92aaf10ull, 0xa35cedbc5e4e0691ull},
    {"mozilla/ico-bmp-4bpp/ico-size-32x32-4bpp.ico", 0xd3500c3c9dc9fe3dull, 0xcd032058d31ddeafull},
    {"mozilla/ico-bmp-4bpp/ico-size-33x33-4bpp.ico", 0xa6edaff823eb9a0dull, 0xcc6d27a7ced62022ull},
    {"mozilla/ico-bmp-4bpp/ico-size-3x3-4bpp.ico", 0xb879d75bc0a0310aull, 0xb31cf6508af8641eull},
    {"mozilla/ico-bmp-4bpp/ico-size-4x4-4bpp.ico", 0xa8250e8548662e3ull, 0x3243107dfe2604a0ull},
    {"mozilla/ico-bmp-4bpp/ico-size-5x5-4bpp.ico", 0x2380800bbf230d66ull, 0xf6af8f81349a3041ull},
    {"mozilla/ico-bmp-4bpp/ico-size-6x6-4bpp.ico", 0xc47801228e422920ull, 0x3f5518f6845f099cull},
    {"mozilla/ico-bmp-4bpp/ico-size-7x7-4bpp.ico", 0x9ed093f9306bc29aull, 0x5ecd4fad0e14279cull},
    {"mozilla/ico-bmp-4bpp/ico-size-8x8-4bpp.ico", 0x1c21f721ff1686a1ull, 0x92abf7418707c9a2ull},
    {"mozilla/ico-bmp-4bpp/ico-size-9x9-4bpp.ico", 0xe5d1069e029654b9ull, 0xb357029fdd3bf04cull},
    {"mozilla/ico-bmp-4bpp/ico-transparent-4bpp.ico", 0x7c08e3b5f6abdb25ull, 0x6611ec76949eb3dbull},
    {"mozilla/ico-bmp-8bpp/ico-not-square-transparent-8bpp.ico", 0xb8c434dd4b224c5eull,
     0x6e5a46a0d7147984ull},
    {"mozilla/ico-bmp-8bpp/ico-partial-transparent-8bpp.ico", 0xacceec4e6700418bull,
     0xa1c575cb38355cdbull},
    {"mozilla/ico-bmp-8bpp/ico-size-15x15-8bpp.ico", 0x2222d6f2d5437f67ull, 0x8e5498b2d707b18full},
    {"mozilla/ico-bmp-8bpp/ico-size-16x16-8bpp.ico", 0x2dab7f5ba3ba9bc2ull, 0x1cb0db840ba90f16ull},
    {"mozilla/ico-bmp-8bpp/ico-size-17x17-8bpp.ico", 0x2002081d12920420ull, 0xe0deb836a5a457dull},
    {"mozilla/ico-bmp-8bpp/ico-size-1x1-8bpp.ico", 0x19d5f85cb95812bull, 0xc5dd973dd598d16bull},
    {"mozilla/ico-bmp-8bpp/ico-size-256x256-8bpp.ico", 0xb83b790cab9866bbull,
     0x3d802ef95e0583d1ull},
    {"mozilla/ico-bmp-8bpp/ico-size-2x2-8bpp.ico", 0xcc7f03ae7231805full, 0x99d9619516c5f52full},
    {"mozilla/ico-bmp-8bpp/ico-size-31x31-8bpp.ico", 0x17dc235868e5c1f6ull, 0xb725f51bf4a673f5ull},
    {"mozilla/ico-bmp-8bpp/ico-size-32x32-8bpp.ico", 0x6031e80e9dff6568ull, 0xd600be6f4df200e9ull},
    {"mozilla/ico-bmp-8bpp/ico-size-33x33-8bpp.ico", 0xa8d4c26a310c976ull, 0x4ffc37432875a66aull},
    {"mozilla/ico-bmp-8bpp/ico-size-3x3-8bpp.ico", 0x9bd0385894a0fed3ull, 0x245329094da2c0a0ull},
    {"mozilla/ico-bmp-8bpp/ico-size-4x4-8bpp.ico", 0xcafbd24ce7102aull, 0xae4c3a46537b0271ull},
    {"mozilla/ico-bmp-8bpp/ico-size-5x5-8bpp.ico", 0x639da7db015a6493ull, 0x2840ad7b1581c486ull},
    {"mozilla/ico-bmp-8bpp/ico-size-6x6-8bpp.ico", 0x1aceb8bd248631b0ull, 0x8b347b0e77431fa0ull},
    {"mozilla/ico-bmp-8bpp/ico-size-7x7-8bpp.ico", 0x59ad3a42290dcbc0ull, 0x680a6f75281da2b0ull},
    {"mozilla/ico-bmp-8bpp/ico-size-8x8-8bpp.ico", 0xdd95c6bc8af7484eull, 0xa486355ca983c4c3ull},
    {"mozilla/ico-bmp-8bpp/ico-size-9x9-8bpp.ico", 0x857f0ad8c6cd65dcull, 0xb51c57aa9a90b253ull},
    {"mozilla/ico-bmp-8bpp/ico-transparent-8bpp.ico", 0x7c08e3b5f6abdb25ull, 0x6611ec76949eb3dbull},
    {"mozilla/ico-mixed/mixed-bmp-png.ico", 0x4a5746daa35d6b7cull, 0xae10e2b00c2e6437ull},
    {"mozilla/ico-png/ico-size-1x1-png.ico", 0x19d5f85cb95812bull, 0xc5dd973dd598d16bull},
    {"mozilla/ico-png/ico-size-256x256-png.ico", 0x8f3064031b835bb3ull, 0x8fc82db2124d426dull},
    {"mozilla/ico-png/ico-size-6x6-png.ico", 0x1aceb8bd248631b0ull, 0x8b347b0e77431fa0ull},
    {"mozilla/ico-png/ico-size-7x7-png.ico", 0x59ad3a42290dcbc0ull, 0x680a6f75281da2b0ull},
    {"mozilla/ico-png/transparent-png.ico", 0x73f2cc786b40dc88ull, 0xb9b020bb3da2dc26ull},
    {"pillow/black_and_white.ico", 0x9ceaf38f053e93b1ull, 0xca221e4471c921c8ull},
    {"pillow/hopper.ico", 0xc329ed417ed0ddd9ull, 0x37aa98c4e5aea434ull},
    {"pillow/hopper_256x256.ico", 0x2a9e4a24d908aa8eull, 0x24072b6177c58c31ull},
    {"pillow/hopper_draw.ico", 0xf9210d6fc9468081ull, 0x2ca3b52c9a689ca7ull},
    {"pillow/hopper_mask.ico", 0x9878405542e76340ull, 0x4884a944154426d9ull},
    {"pillow/hopper_unexpected.ico", 0x94af756392078aa1ull, 0x37aa98c4e5aea434ull},
    {"pillow/pillow.ico", 0x8017c1ba82faf51cull, 0x47810e3edab24941ull},
    {"pillow/python.ico", 0x1616283d022cfe3ull, 0x3a579d7564353a16ull},
};

class IconCorpusPixels : public testing::TestWithParam<PinnedIcon> {
 protected:
  ScopedDisplay display_{Display{}};
};

TEST_P(IconCorpusPixels, DecodeToTheirPinnedPixels) {
  const PinnedIcon& pinned = GetParam();
  const std::vector<std::uint8_t> file =
      test::readFile((test::corpusDir() / "ico" / pinned.file).string());
  const DecodedIcon decoded = decodeIconFile(file, 0, 0);
  ASSERT_NE(decoded.picture, nullptr);
  const std::size_t count = static_cast<std::size_t>(file[4] | (file[5] << 8));
  const std::size_t chosen = chooseIconEntry(file, count, 32, 32, iconColorCeiling(1, 32));
  const std::unique_ptr<IconPicture> odd =
      decodeIconImage(file, readIconEntry(file, chosen), 13, 21);
  EXPECT_EQ(iconChecksum(*decoded.picture), pinned.atEntrySize)
      << std::hex << "{\"" << pinned.file << "\", 0x" << iconChecksum(*decoded.picture) << "ull, 0x"
      << iconChecksum(*odd) << "ull},";
  EXPECT_EQ(iconChecksum(*odd), pinned.at13By21);
}

INSTANTIATE_TEST_SUITE_P(Corpus, IconCorpusPixels, testing::ValuesIn(kPinnedIcons),
                         [](const testing::TestParamInfo<PinnedIcon>& param) {
                           std::string name = param.param.file;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tarvello
