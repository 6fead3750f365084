// The hostile files kept with the fuzz targets (fuzz/hostile, made by fuzz/make-hostile)
// and the inputs fuzzing found (fuzz/regressions): what each program does with each one.
// Every file there has its row, so a file added without saying what should become of it
// fails the suite, and so does a row whose file has gone.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Errors.h"
#include "codecs/ico/IconRgba.h"
#include "formats/Bitmap.h"
#include "formats/Icon.h"
#include "icontool/IconCheck.h"
#include "icontool/Sources.h"
#include "io/Stream.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// What a program does with a file, as one line: "reads 32x32" with the picture's size (for
// make, each size of its art; for extract, "writes" each entry's size), or "fails: "
// with the message the person sees.
std::string reads(const std::string& sizes) { return "reads " + sizes; }
std::string writes(const std::string& sizes) { return "writes " + sizes; }
std::string fails(const std::string& message) { return "fails: " + message; }

struct Hostile {
  std::string file;  // under fuzz/
  // The window and tarvello-convert, which open a file as its extension says.
  std::string convert;
  // tarvello-icon make, which reads a source as its content says.
  std::string make;
  // tarvello-icon extract, every entry; the first entry it refuses, when it refuses one.
  std::string extract;
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.file; }

const fs::path kFuzzFolder = fs::path(TARVELLO_SOURCE_DIR) / "fuzz";

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string convertOutcome(const fs::path& path) {
  try {
    if (path.extension() == ".bmp") {
      TBitmap bitmap;
      bitmap.LoadFromFile(path.string());
      return reads(sizeText(bitmap.Width(), bitmap.Height()));
    }
    TIcon icon;
    icon.LoadFromFile(path.string());
    const IconPicture* picture = icon.Handle();
    return reads(picture ? sizeText(picture->width(), picture->height()) : "nothing");
  } catch (const Exception& failure) {
    return fails(failure.message());
  }
}

// Make reads a source as it makes an icon: its headers at once, then each streamed
// picture a row at a time, every row of it.
std::string makeOutcome(const std::vector<std::uint8_t>& file) {
  try {
    const Art art = streamArt(file, limits::Limits());
    std::string sizes;
    const auto add = [&](int width, int height) {
      sizes += (sizes.empty() ? "" : " ") + sizeText(width, height);
    };
    for (const RgbaImage& picture : art.pictures) add(picture.width, picture.height);
    for (const PictureRows& picture : art.streamed) {
      const std::unique_ptr<RowSource> rows = picture.open();
      std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width()) * 4);
      for (int y = 0; y < rows->height();) y += rows->next(row.data());
      add(picture.width, picture.height);
    }
    return reads(sizes);
  } catch (const Exception& failure) {
    return fails(failure.message());
  }
}

std::string extractOutcome(const fs::path& path, const std::vector<std::uint8_t>& file) {
  const limits::Limits caps;
  const IconInspection inspection = inspectIcon(file, kindFromName(path.string()), caps);
  if (!inspection.kind) return fails(inspection.findings.front().message);
  std::string sizes;
  for (const EntryFacts& facts : inspection.entries) {
    try {
      // Extract writes an entry's image a row at a time as it reads it.
      const std::unique_ptr<RowSource> rows = iconEntryRows(file, facts.entry, caps);
      std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width()) * 4);
      for (int y = 0; y < rows->height();) y += rows->next(row.data());
      sizes += (sizes.empty() ? "" : " ") + sizeText(rows->width(), rows->height());
    } catch (const Exception& failure) {
      return fails("entry " + std::to_string(facts.index) + ": " + failure.message());
    }
  }
  return writes(sizes.empty() ? "nothing" : sizes);
}

class HostileFile : public testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, EachProgramReadsItSoundlyOrRefusesItWithItsMessage) {
  const fs::path path = kFuzzFolder / GetParam().file;
  ASSERT_TRUE(fs::is_regular_file(path)) << path;
  const std::vector<std::uint8_t> file = readWholeFile(path.string());
  EXPECT_EQ(convertOutcome(path), GetParam().convert);
  EXPECT_EQ(makeOutcome(file), GetParam().make);
  EXPECT_EQ(extractOutcome(path, file), GetParam().extract);
}

const std::string kOverPixelCap16384 =
    fails("Image of 16384 x 16384 pixels is over the limit of 134217728 pixels");
const std::string kNotAPicture = fails(notAPictureText());
const std::string kShort16 =
    fails("Icon image of 16 x 16 pixels needs 1064 bytes, but only 40 are left in the file");
const std::string kShort4096 = fails(
    "Icon image of 4096 x 4096 pixels needs 67108904 bytes, but only 320 are left in the file");
const std::string kShort8192 = fails(
    "Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only 40 are left in the file");
const std::string kRowsDiffer2040x55000 = fails(
    "Image of 2040 x 55000 pixels in 990002 bytes is over the limit of 4194304 pixels in "
    "rows that differ");
const std::string kBitmapNotIcon = fails("not an icon or cursor: it is a BMP picture");
const std::string kPngNotIcon = fails("not an icon or cursor: it is a PNG picture");
const std::string kEntry0NotValid = fails(std::string("entry 0: ") + kIconImageNotValid);

const std::vector<Hostile> kHostileFiles = {
    {"hostile/bmp-row-size-overflows-32-bits.bmp",
     fails("Image of 2147483647 x 1 pixels is over the limit of 134217728 pixels"),
     fails("Image of 2147483647 x 1 pixels is over the limit of 134217728 pixels"), kBitmapNotIcon},
    {"hostile/bmp-height-int32-min.bmp", fails(kBitmapImageNotValid), fails(kBitmapImageNotValid),
     kBitmapNotIcon},
    // The pixels still begin after all 300 declared colours.
    {"hostile/bmp-colour-count-300.bmp", reads("1x1"), reads("1x1"), kBitmapNotIcon},
    {"hostile/bmp-colour-count-max.bmp", fails(kStreamReadError), fails(kStreamReadError),
     kBitmapNotIcon},
    // A short file claiming a gibibyte picture is refused before anything is made for it.
    {"hostile/bmp-huge-claim-short-file.bmp", kOverPixelCap16384, kOverPixelCap16384,
     kBitmapNotIcon},
    {"hostile/bmp-claims-16384-squared.bmp", kOverPixelCap16384, kOverPixelCap16384,
     kBitmapNotIcon},
    {"hostile/bmp-size-image-huge.bmp", reads("2x2"), reads("2x2"), kBitmapNotIcon},
    {"hostile/bmp-header-size-16.bmp", fails(kBitmapImageNotValid), fails(kBitmapImageNotValid),
     kBitmapNotIcon},
    {"hostile/bmp-header-size-huge.bmp", fails(kStreamReadError), fails(kStreamReadError),
     kBitmapNotIcon},
    // Too short to be told by its content, so make does not take it for a bitmap.
    {"hostile/bmp-one-byte.bmp", fails(kStreamReadError), kNotAPicture,
     fails("not an icon or cursor: the file holds only 1 bytes, fewer than a header needs")},
    // The window opens an empty file as an empty bitmap.
    {"hostile/bmp-empty.bmp", reads("0x0"), kNotAPicture,
     fails("not an icon or cursor: the file is empty")},
    {"hostile/rle8-absolute-run-past-row.bmp", reads("4x2"), reads("4x2"), kBitmapNotIcon},
    {"hostile/rle8-encoded-run-past-row.bmp", reads("4x2"), reads("4x2"), kBitmapNotIcon},
    {"hostile/rle8-delta-beyond-picture.bmp", reads("4x2"), reads("4x2"), kBitmapNotIcon},
    {"hostile/rle8-lines-above-top-row.bmp", reads("4x2"), reads("4x2"), kBitmapNotIcon},
    {"hostile/rle8-ends-inside-escape.bmp", reads("4x2"), reads("4x2"), kBitmapNotIcon},
    {"hostile/rle8-ends-inside-delta.bmp", reads("4x2"), reads("4x2"), kBitmapNotIcon},
    {"hostile/rle8-ends-inside-absolute-run.bmp", reads("8x2"), reads("8x2"), kBitmapNotIcon},
    {"hostile/rle4-run-past-row.bmp", reads("3x1"), reads("3x1"), kBitmapNotIcon},
    // Extract lists the entries whose directory slots the file holds: none.
    {"hostile/ico-count-65535-short-file.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     writes("nothing")},
    {"hostile/ico-offset-past-end.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    // Data that runs past the end of the file: the window reads it as zeros (a black, opaque
    // picture); make and extract refuse an image whose colour rows the file cannot hold.
    {"hostile/ico-length-past-end.ico", reads("16x16"), kShort16,
     fails("entry 0: Icon image of 16 x 16 pixels needs 1064 bytes, but only 40 are left in "
           "the file")},
    {"hostile/ico-length-2-to-31.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    {"hostile/ico-height-0.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    {"hostile/ico-height-1.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    {"hostile/ico-negative-height.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    // Its header's checksum lies past the end of the file.
    {"hostile/ico-png-huge-claim.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    // A sound header claiming 16384 x 16384, over the side cap of PNG images in icons.
    {"hostile/ico-png-claims-16384-squared.ico",
     fails("Image of 16384 x 16384 pixels is over the limit of 4096 pixels a side"),
     fails("Image of 16384 x 16384 pixels is over the limit of 4096 pixels a side"),
     fails("entry 0: Image of 16384 x 16384 pixels is over the limit of 4096 pixels a side")},
    {"hostile/ico-cursor.cur", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    {"hostile/ico-one-byte.ico", fails(kStreamReadError), kNotAPicture,
     fails("not an icon or cursor: the file holds only 1 bytes, fewer than a header needs")},
    {"hostile/ico-empty.ico", fails(kStreamReadError), kNotAPicture,
     fails("not an icon or cursor: the file is empty")},
    {"hostile/ico-entry-of-no-pixels.ico", fails(kIconImageNotValid), fails(kIconImageNotValid),
     kEntry0NotValid},
    // A bitmap header claiming more than the entry shows: over the cap it is refused;
    // within it the window reads only the entry's 32 x 32, while make and extract take
    // the header's size and make the whole 8192 x 8192.
    {"hostile/ico-bitmap-claims-16384-squared.ico", kOverPixelCap16384, kOverPixelCap16384,
     fails("entry 0: Image of 16384 x 16384 pixels is over the limit of 134217728 pixels")},
    // Bitmap headers claiming 4096 x 4096 with no pixels after them: the window brings the
    // first to its standard size from zeros; make and extract refuse what the file lacks.
    {"hostile/ico-8-bitmaps-claim-4096-squared.ico", reads("256x256"), kShort4096,
     fails("entry 0: Icon image of 4096 x 4096 pixels needs 67108904 bytes, but only 320 are "
           "left in the file")},
    {"hostile/ico-bitmap-claims-8192-squared.ico", reads("32x32"), kShort8192,
     fails("entry 0: Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only 40 are "
           "left in the file")},
    // PNG chunks running past the end of the file into its zeros. Only pixel data whose
    // checksum, read as zero, is right for those zeros ends in a picture.
    {"hostile/ico-png-text-chunk-past-end.ico", fails(kIconImageNotValid),
     fails(kIconImageNotValid), kEntry0NotValid},
    {"hostile/ico-png-pixel-chunk-past-end.ico", fails(kIconImageNotValid),
     fails(kIconImageNotValid), kEntry0NotValid},
    {"hostile/ico-png-pixel-chunk-ends-in-zeros.ico", reads("2x2"), reads("2x2"), writes("2x2")},

    // Files within every cap that cost what they claim: what the fuzz runs' memory and
    // time budgets are measured against.
    // An 8192 x 16384 run-length picture that ends at its first code: the whole picture,
    // all of the pixel cap, is made and left at colour 0.
    {"hostile/rle8-8192x16384-ends-at-once.bmp", reads("8192x16384"), reads("8192x16384"),
     kBitmapNotIcon},
    // Sound 1-bit pictures, the longest side a reader allows and a megabyte of pixels.
    {"hostile/bmp-1bit-16384x1.bmp", reads("16384x1"), reads("16384x1"), kBitmapNotIcon},
    {"hostile/bmp-1bit-8192x1000.bmp", reads("8192x1000"), reads("8192x1000"), kBitmapNotIcon},
    // Just under a megabyte of run-length data whose 55,000 rows all differ: 112 million
    // pixels, every one of which a reader that holds the picture must make. The window's
    // reader, which holds it, refuses rows that differ past what the data's size allows;
    // make reads it a row at a time.
    {"hostile/rle8-2040x55000-rows-differ.bmp", kRowsDiffer2040x55000, reads("2040x55000"),
     kBitmapNotIcon},
    {"hostile/rle4-2040x55000-rows-differ.bmp", kRowsDiffer2040x55000, reads("2040x55000"),
     kBitmapNotIcon},
    // Bitmap headers claiming 4096 x 4096 under entries of 256 x 256, with no pixels after
    // them: each program refuses the first as not valid.
    {"hostile/ico-8-entries-claim-4096-squared.ico", fails(kIconImageNotValid),
     fails(kIconImageNotValid), kEntry0NotValid},
    {"hostile/ico-4000-entries-claim-4096-squared.ico", fails(kIconImageNotValid),
     fails(kIconImageNotValid), kEntry0NotValid},
    // PNG pictures inflating from kilobytes to the largest side an icon's PNG image may
    // have: make reads those of 8 bits or fewer a sample, and refuses 16-bit samples at that
    // size from so small a file, as they inflate from twice the bytes; the window opens any
    // file not named .bmp as an icon.
    {"hostile/png-4096-squared-1-bit.png", fails(kIconImageNotValid), reads("4096x4096"),
     kPngNotIcon},
    {"hostile/png-4096-squared-rgba-8.png", fails(kIconImageNotValid), reads("4096x4096"),
     kPngNotIcon},
    {"hostile/png-4096-squared-rgba-16.png", fails(kIconImageNotValid),
     fails("Image of 4096 x 4096 pixels in 130527 bytes is over the limit of 8388608 pixels for "
           "a compressed source of its size"),
     kPngNotIcon},
    {"hostile/png-4096-squared-rgba-8-interlaced.png", fails(kIconImageNotValid),
     fails("Interlaced PNG picture of 4096 x 4096 pixels is over the limit of 4194304 pixels "
           "read whole"),
     kPngNotIcon},
    // The same as icon images: the window brings them to its 256 x 256 at once.
    {"hostile/ico-png-4096-squared-rgba-8.ico", reads("256x256"), reads("4096x4096"),
     writes("4096x4096")},
    // A PNG image of 4096 x 4096 whose rows all differ, in 79 kB: the window brings it to
    // its 256 x 256 at once, reading only the rows that size shows; read at its own size
    // (--entry) it is refused, as its rows that differ are past what its size allows.
    {"hostile/ico-png-4096-rows-differ.ico", reads("256x256"), reads("4096x4096"),
     writes("4096x4096")},
    // An interlaced image gives its first row only once it is read whole, which make and
    // extract, reading rows as they write, refuse over the limit they name.
    {"hostile/ico-png-4096-squared-rgba-16-interlaced.ico", reads("256x256"),
     fails("Interlaced PNG picture of 4096 x 4096 pixels is over the limit of 4194304 pixels "
           "read whole"),
     fails("entry 0: Interlaced PNG picture of 4096 x 4096 pixels is over the limit of 4194304 "
           "pixels read whole")},

    // Run-length pictures of a few hundred bytes claiming up to 48 million pixels, within
    // the pixel cap: the window and the converter make the whole picture, make reads it a
    // row at a time. Fuzzing found them over the budget in the window's bitmap reader.
    {"regressions/FuzzBitmap/rle4-2554x18803-in-253-bytes.bmp", reads("2554x18803"),
     reads("2554x18803"), kBitmapNotIcon},
    {"regressions/FuzzBitmap/rle4-25343x320-in-867-bytes.bmp", reads("25343x320"),
     reads("25343x320"), kBitmapNotIcon},

    // A PNG text chunk claiming 1.4 GB in a 354-byte file once made libpng allocate and
    // clear that much before finding the bytes missing.
    {"regressions/FuzzIcon/png-huge-ancillary-chunk-past-end.ico", fails(kIconImageNotValid),
     fails(kIconImageNotValid), kEntry0NotValid},

    // A 32-bit entry whose mask rows are left out, among entries whose data lies past the
    // storage cap: check once looked for alpha past the end of the headers it had read.
    {"regressions/FuzzExtract/check-mask-missing-entry-over-cap.ico", reads("32x32"),
     fails(kIconImageNotValid), fails(std::string("entry 4: ") + kIconImageNotValid)},
};

INSTANTIATE_TEST_SUITE_P(Kept, HostileFile, testing::ValuesIn(kHostileFiles),
                         [](const testing::TestParamInfo<Hostile>& param) {
                           std::string name = fs::path(param.param.file).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Every file under fuzz/hostile and fuzz/regressions, relative to fuzz/.
std::set<std::string> keptFiles() {
  std::set<std::string> files;
  for (const char* folder : {"hostile", "regressions"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kFuzzFolder / folder)) {
      if (entry.is_regular_file()) {
        files.insert(fs::relative(entry.path(), kFuzzFolder).generic_string());
      }
    }
  }
  return files;
}

TEST(HostileFiles, EveryKeptFileHasItsRowAndEveryRowItsFile) {
  std::set<std::string> rows;
  for (const Hostile& row : kHostileFiles) {
    EXPECT_TRUE(rows.insert(row.file).second) << row.file << " has two rows";
  }
  const std::set<std::string> kept = keptFiles();
  for (const std::string& file : kept) {
    EXPECT_TRUE(rows.count(file)) << "fuzz/" << file << " has no row saying what becomes of it";
  }
  for (const std::string& row : rows) {
    EXPECT_TRUE(kept.count(row)) << "fuzz/" << row << " has a row but is missing";
  }
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generator and the kept files agree: each file it writes is kept as it writes it (so
// it has its row above), and none is kept that it no longer writes.
TEST(HostileFiles, TheGeneratorWritesExactlyTheKeptFiles) {
  // A folder of this run's own, so test programs of other checkouts running at the same
  // time never empty it under this one.
  const fs::path scratch =
      fs::path(testing::TempDir()) / ("tarvello-make-hostile." + std::to_string(::getpid()));
  fs::remove_all(scratch);
  const std::string command =
      "python3 '" + (kFuzzFolder / "make-hostile").string() + "' --into '" + scratch.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    written.insert(name);
    const fs::path kept = kFuzzFolder / "hostile" / name;
    ASSERT_TRUE(fs::is_regular_file(kept))
        << "fuzz/make-hostile writes " << name << ", which fuzz/hostile does not keep";
    EXPECT_TRUE(bytesOf(entry.path()) == bytesOf(kept))
        << "fuzz/hostile/" << name << " differs from what fuzz/make-hostile writes";
  }
  for (const auto& entry : fs::directory_iterator(kFuzzFolder / "hostile")) {
    EXPECT_TRUE(written.count(entry.path().filename().string()))
        << entry.path() << " is kept but fuzz/make-hostile no longer writes it";
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace tarvello
