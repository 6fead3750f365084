// The hostile files kept with the fuzz targets (fuzz/hostile, made by fuzz/make-hostile)
// and the inputs fuzzing found (fuzz/regressions): each one reads into a sound picture
// or fails with its own message, never more.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "formats/Bitmap.h"
#include "base/Errors.h"
#include "formats/Icon.h"

namespace tarvello {
namespace {

struct Hostile {
  const char* file;
  // The message it fails with, or null when it reads.
  const char* message;
  // For a picture that reads: its size.
  int width = 0;
  int height = 0;
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.file; }

std::string hostilePath(const char* name) {
  return (std::filesystem::path(TARVELLO_SOURCE_DIR) / "fuzz" / name).string();
}

// The outcome of reading a file as its extension says, and its picture's size.
std::string outcomeOf(const std::string& path, int& width, int& height) {
  try {
    if (path.ends_with(".bmp")) {
      TBitmap bitmap;
      bitmap.LoadFromFile(path);
      width = bitmap.Width();
      height = bitmap.Height();
    } else {
      TIcon icon;
      icon.LoadFromFile(path);
      const IconPicture* picture = icon.Handle();
      width = picture ? picture->width() : 0;
      height = picture ? picture->height() : 0;
    }
  } catch (const Exception& failure) {
    return failure.message();
  }
  return {};
}

class HostileFile : public testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, ReadsSoundlyOrFailsWithItsMessage) {
  int width = -1;
  int height = -1;
  std::string outcome = outcomeOf(hostilePath(GetParam().file), width, height);
  if (GetParam().message) {
    EXPECT_EQ(outcome, GetParam().message);
  } else {
    ASSERT_EQ(outcome, "");
    EXPECT_EQ(width, GetParam().width);
    EXPECT_EQ(height, GetParam().height);
  }
}

const Hostile kHostileFiles[] = {
    {"hostile/bmp-row-size-overflows-32-bits.bmp",
     "Image of 2147483647 x 1 pixels is over the limit of 134217728 pixels"},
    {"hostile/bmp-height-int32-min.bmp", kBitmapImageNotValid},
    // The pixels still begin after all 300 declared colours.
    {"hostile/bmp-colour-count-300.bmp", nullptr, 1, 1},
    {"hostile/bmp-colour-count-max.bmp", kStreamReadError},
    // A short file claiming a gibibyte picture is refused before anything is made for it.
    {"hostile/bmp-huge-claim-short-file.bmp",
     "Image of 16384 x 16384 pixels is over the limit of 134217728 pixels"},
    {"hostile/bmp-claims-16384-squared.bmp",
     "Image of 16384 x 16384 pixels is over the limit of 134217728 pixels"},
    {"hostile/bmp-size-image-huge.bmp", nullptr, 2, 2},
    {"hostile/bmp-header-size-16.bmp", kBitmapImageNotValid},
    {"hostile/bmp-header-size-huge.bmp", kStreamReadError},
    {"hostile/bmp-one-byte.bmp", kStreamReadError},
    {"hostile/bmp-empty.bmp", nullptr, 0, 0},
    {"hostile/rle8-absolute-run-past-row.bmp", nullptr, 4, 2},
    {"hostile/rle8-encoded-run-past-row.bmp", nullptr, 4, 2},
    {"hostile/rle8-delta-beyond-picture.bmp", nullptr, 4, 2},
    {"hostile/rle8-lines-above-top-row.bmp", nullptr, 4, 2},
    {"hostile/rle8-ends-inside-escape.bmp", nullptr, 4, 2},
    {"hostile/rle8-ends-inside-delta.bmp", nullptr, 4, 2},
    {"hostile/rle8-ends-inside-absolute-run.bmp", nullptr, 8, 2},
    {"hostile/rle4-run-past-row.bmp", nullptr, 3, 1},
    {"hostile/ico-count-65535-short-file.ico", kIconImageNotValid},
    {"hostile/ico-offset-past-end.ico", kIconImageNotValid},
    // Data that runs past the end of the file reads as zeros: a black, opaque picture.
    {"hostile/ico-length-past-end.ico", nullptr, 16, 16},
    {"hostile/ico-length-2-to-31.ico", kIconImageNotValid},
    {"hostile/ico-height-0.ico", kIconImageNotValid},
    {"hostile/ico-height-1.ico", kIconImageNotValid},
    {"hostile/ico-negative-height.ico", kIconImageNotValid},
    // Its header's checksum lies past the end of the file.
    {"hostile/ico-png-huge-claim.ico", kIconImageNotValid},
    // A sound header claiming 16384 x 16384, over the side cap of PNG images in icons.
    {"hostile/ico-png-claims-16384-squared.ico",
     "Image of 16384 x 16384 pixels is over the limit of 4096 pixels a side"},
    {"hostile/ico-cursor.cur", kIconImageNotValid},
    {"hostile/ico-one-byte.ico", kStreamReadError},
    {"hostile/ico-empty.ico", kStreamReadError},
    {"hostile/ico-entry-of-no-pixels.ico", kIconImageNotValid},
    // A bitmap header claiming more than the entry shows: over the cap it is refused;
    // within it only the entry's 32 x 32 is read and made.
    {"hostile/ico-bitmap-claims-16384-squared.ico",
     "Image of 16384 x 16384 pixels is over the limit of 134217728 pixels"},
    {"hostile/ico-bitmap-claims-8192-squared.ico", nullptr, 32, 32},
    // PNG chunks running past the end of the file into its zeros. Only pixel data whose
    // checksum, read as zero, is right for those zeros ends in a picture.
    {"hostile/ico-png-text-chunk-past-end.ico", kIconImageNotValid},
    {"hostile/ico-png-pixel-chunk-past-end.ico", kIconImageNotValid},
    {"hostile/ico-png-pixel-chunk-ends-in-zeros.ico", nullptr, 2, 2},
    // A PNG text chunk claiming 1.4 GB in a 354-byte file once made libpng allocate and
    // clear that much before finding the bytes missing.
    {"regressions/FuzzIcon/png-huge-ancillary-chunk-past-end.ico", kIconImageNotValid},
};

INSTANTIATE_TEST_SUITE_P(Kept, HostileFile, testing::ValuesIn(kHostileFiles),
                         [](const testing::TestParamInfo<Hostile>& param) {
                           std::string name = std::filesystem::path(param.param.file).stem();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tarvello
