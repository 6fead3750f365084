// One image of an icon read through its directory: what the whole file gives for the same
// choice, at the cost of the directory and that image's bytes, from files, sparse files
// and pipes alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "formats/Icon.h"
#include "formats/IconFile.h"
#include "graphics/Display.h"
#include "io/ByteSource.h"
#include "support/ByteBuilder.h"
#include "support/IcoBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::DibImage;
using test::IcoBuilder;
using test::IcoEntry;

RGBQUAD quad(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RGBQUAD{b, g, r, 0}; }

// Every pixel's colour, mask bit and opacity, or the failure's kind and text: two outcomes
// are equal only when a person could not tell them apart.
std::string describe(const IconPicture& picture) {
  std::ostringstream text;
  text << picture.width() << "x" << picture.height() << (picture.alpha.empty() ? "" : " alpha");
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      text << ' ' << std::hex << (getPixel(*picture.color, x, y) & 0xFFFFFF) << '/'
           << (getPixel(*picture.mask, x, y) & 1);
      if (!picture.alpha.empty()) {
        text << '/' << int{picture.alpha[static_cast<std::size_t>(y * picture.width() + x)]};
      }
    }
  }
  return text.str();
}

template <typename Read>
std::string outcomeOf(Read read) {
  try {
    return describe(*read().picture);
  } catch (const EReadError& e) {
    return "EReadError: " + e.message();
  } catch (const EInvalidGraphic& e) {
    return "EInvalidGraphic: " + e.message();
  }
}

// The image the choice names as the whole file gives it: the window's reader checks the
// header, then the chosen image is decoded from every byte of the file.
std::string fromWholeFile(const Bytes& file, const EntryChoice& choice) {
  return outcomeOf([&] {
    TIcon header;
    header.LoadFromBytes(file);
    return decodeChosenIconEntry(file, choice);
  });
}

// The same image read through the directory, then decoded from the one-image file made of it.
std::string throughDirectory(const Bytes& file, const EntryChoice& choice) {
  return outcomeOf([&] {
    const std::unique_ptr<ByteSource> source = memoryByteSource(file);
    const Bytes one = readChosenIconEntry(*source, choice, limits::Limits{});
    return decodeChosenIconEntry(one, EntryChoice{EntryChoice::By::Index, 0});
  });
}

IcoEntry entryOf(Bytes data, std::uint8_t side) {
  IcoEntry entry;
  entry.width = entry.height = side;
  entry.data = std::move(data);
  return entry;
}

Bytes gradient32(int side) {
  DibImage dib(side, side, 32);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      dib.pixel(x, y,
                0x40000000u * static_cast<std::uint32_t>((x + y) % 4) +
                    static_cast<std::uint32_t>(x * 20 << 16 | y * 20));
    }
  }
  return dib.build();
}

Bytes indexed4(int side) {
  DibImage dib(side, side, 4);
  dib.colors({quad(200, 0, 0), quad(0, 200, 0), quad(0, 0, 200)});
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) dib.pixel(x, y, static_cast<std::uint32_t>((x ^ y) % 3));
  }
  dib.transparent(1, 1);
  return dib.build();
}

// A file cut `drop` bytes before its end.
Bytes cut(Bytes file, std::size_t drop) {
  file.resize(file.size() - drop);
  return file;
}

struct EntryFileCase {
  const char* name;
  Bytes file;
};

void PrintTo(const EntryFileCase& c, std::ostream* out) { *out << c.name; }

std::vector<EntryFileCase> entryFileCases() {
  std::vector<EntryFileCase> cases;
  const std::vector<Argb> pngPixels(24 * 24, 0x80FF8000);
  cases.push_back(
      {"ThreeSizesThreeKinds", IcoBuilder()
                                   .entry(entryOf(indexed4(16), 16))
                                   .entry(entryOf(gradient32(48), 48))
                                   .entry(entryOf(test::pngStream(24, 24, pngPixels), 24))
                                   .build()});
  // A 1 x 1 image's 48 bytes, shorter than the headers' share of 128, with the next
  // image's data right behind them.
  cases.push_back({"ShortImageBeforeAnother",
                   IcoBuilder()
                       .entry(entryOf(DibImage(1, 1, 1).colors({quad(9, 99, 199)}).build(), 1))
                       .entry(entryOf(gradient32(4), 4))
                       .build()});
  // The file ends inside the mask rows: read without a mask, as from the whole file.
  cases.push_back(
      {"EndInsideTheMask", cut(IcoBuilder().entry(entryOf(gradient32(8), 8)).build(), 8)});
  // The file ends inside the colour rows: refused naming the bytes the image needs.
  cases.push_back(
      {"EndInsideTheColourRows", cut(IcoBuilder().entry(entryOf(gradient32(8), 8)).build(), 100)});
  IcoEntry longer = entryOf(gradient32(8), 8);
  longer.bytesInRes = 100000;
  cases.push_back({"LengthPastTheEnd", IcoBuilder().entry(longer).build()});
  IcoEntry claim = entryOf(test::ByteBuilder()
                               .u32(40)
                               .i32(8192)
                               .i32(2 * 8192)
                               .u16(1)
                               .u16(32)
                               .u32(BI_RGB)
                               .zeros(20)
                               .build(),
                           16);
  claim.bytesInRes = 0x7FFFFFFF;
  cases.push_back({"ClaimOf8192Squared", IcoBuilder().entry(claim).build()});
  IcoEntry huge = entryOf(gradient32(4), 4);
  huge.bytesInRes = 0x80000000u;
  cases.push_back({"LengthOf2To31", IcoBuilder().entry(huge).build()});
  IcoEntry inside = entryOf(gradient32(4), 4);
  inside.imageOffset = 6;
  cases.push_back({"DataInsideTheDirectory", IcoBuilder().entry(inside).build()});
  IcoEntry zero = entryOf(gradient32(4), 4);
  zero.bytesInRes = 0;
  cases.push_back({"NoImageBytes", IcoBuilder().entry(zero).build()});
  cases.push_back(
      {"DirectoryCutShort", IcoBuilder().count(3).entry(entryOf(gradient32(4), 4)).build()});
  cases.push_back({"Cursor", IcoBuilder().type(2).entry(entryOf(gradient32(4), 4)).build()});
  cases.push_back({"StockIcon", IcoBuilder().type(0).entry(entryOf(gradient32(4), 4)).build()});
  cases.push_back({"PngPicture", test::pngStream(2, 2, std::vector<Argb>(4, 0xFF000000))});
  cases.push_back({"FiveBytes", Bytes{0, 0, 1, 0, 1}});
  cases.push_back({"Empty", Bytes{}});
  return cases;
}

class EntryThroughTheDirectory : public testing::TestWithParam<EntryFileCase> {
 protected:
  ScopedDisplay display_{Display{}};
};

TEST_P(EntryThroughTheDirectory, GivesWhatTheWholeFileGives) {
  const std::vector<EntryChoice> choices = {
      {EntryChoice::By::Largest},       {EntryChoice::By::Smallest},
      {EntryChoice::By::Index, 0},      {EntryChoice::By::Index, 1},
      {EntryChoice::By::Index, 2},      {EntryChoice::By::Size, 0, 16, 16},
      {EntryChoice::By::Size, 0, 8, 8}, {EntryChoice::By::Size, 0, 4, 4},
  };
  for (const EntryChoice& choice : choices) {
    SCOPED_TRACE(static_cast<int>(choice.by) * 100 + static_cast<int>(choice.index) + choice.width);
    EXPECT_EQ(throughDirectory(GetParam().file, choice), fromWholeFile(GetParam().file, choice));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EntryThroughTheDirectory, testing::ValuesIn(entryFileCases()),
                         [](const testing::TestParamInfo<EntryFileCase>& p) {
                           return std::string(p.param.name);
                         });

// The outcomes compared above are not all failures: the table holds pictures of each kind.
TEST(EntryThroughTheDirectoryOutcomes, AreThePicturesAndRefusalsExpected) {
  const ScopedDisplay display{Display{}};
  const std::vector<EntryFileCase> cases = entryFileCases();
  auto outcome = [&](std::size_t index, EntryChoice choice) {
    return throughDirectory(cases[index].file, choice);
  };
  EXPECT_EQ(outcome(0, {EntryChoice::By::Largest}).rfind("48x48 alpha ", 0), 0u);
  EXPECT_EQ(outcome(0, {EntryChoice::By::Smallest}).rfind("16x16 ", 0), 0u);
  EXPECT_EQ(outcome(0, {EntryChoice::By::Index, 2}).rfind("24x24 alpha ", 0), 0u);
  EXPECT_EQ(outcome(1, {EntryChoice::By::Index, 0}), "1x1 963c7/0");
  EXPECT_EQ(outcome(2, {EntryChoice::By::Largest}).rfind("8x8 alpha ", 0), 0u);
  EXPECT_EQ(outcome(3, {EntryChoice::By::Largest}),
            "EInvalidGraphic: Icon image of 8 x 8 pixels needs 296 bytes, but only 228 are left "
            "in the file");
  EXPECT_EQ(outcome(5, {EntryChoice::By::Largest}),
            "EInvalidGraphic: Icon image of 8192 x 8192 pixels needs 268435496 bytes, but only "
            "40 are left in the file");
  EXPECT_EQ(outcome(0, {EntryChoice::By::Index, 3}), "EInvalidGraphic: no entry 3; the file has 3");
  EXPECT_EQ(outcome(10, {EntryChoice::By::Largest}), "EInvalidGraphic: Icon image is not valid");
  EXPECT_EQ(outcome(14, {EntryChoice::By::Largest}), "EReadError: Stream read error");
}

// Sparse files need no disk: a file of 2 GiB whose directory names a few hundred bytes.
class SparseIcon : public testing::Test {
 protected:
  void SetUp() override {
    image_ = gradient32(8);
    IcoEntry tiny = entryOf(DibImage(1, 1, 1).colors({quad(1, 2, 3)}).build(), 1);
    path_ = dir_.write("sparse.ico", IcoBuilder().entry(tiny).entry(entryOf(image_, 8)).build());
    ASSERT_EQ(::truncate(path_.c_str(), std::int64_t{2} << 30), 0);
  }

  test::TempDir dir_;
  std::string path_;
  Bytes image_;
  ScopedDisplay display_{Display{}};
};

TEST_F(SparseIcon, CostsTheDirectoryTheHeadersAndTheChosenImage) {
  const std::unique_ptr<ByteSource> source = openByteSource(path_);
  const Bytes one =
      readChosenIconEntry(*source, EntryChoice{EntryChoice::By::Largest}, limits::Limits{});
  // The header and directory, each image's first 128 bytes, and the chosen image whole.
  EXPECT_LE(source->bytesRead(), 6u + 2 * 16 + 2 * kImageHeadersBytes + image_.size());
  EXPECT_EQ(describe(*decodeChosenIconEntry(one, {EntryChoice::By::Index, 0}).picture),
            describe(*decodeChosenIconEntry(
                          IcoBuilder()
                              .entry(entryOf(DibImage(1, 1, 1).colors({quad(1, 2, 3)}).build(), 1))
                              .entry(entryOf(image_, 8))
                              .build(),
                          {EntryChoice::By::Largest})
                          .picture));
}

TEST_F(SparseIcon, OpensAsAnIconOfTheChosenImageAtItsOwnSize) {
  TIcon icon;
  icon.LoadEntryFromFile(path_, EntryChoice{EntryChoice::By::Largest});
  // What the icon keeps is a file of that one image, not the file's 2 GiB.
  ASSERT_TRUE(icon.image().fileBytes);
  EXPECT_EQ(icon.image().fileBytes->size(), 22u + image_.size());
  ASSERT_NE(icon.Handle(), nullptr);
  EXPECT_EQ(icon.Width(), 8);
  EXPECT_EQ(icon.Height(), 8);
  // Read whole, the same file is refused before a byte of it is read.
  TIcon whole;
  EXPECT_THROW(whole.LoadFromFile(path_), EFOpenError);
}

// Restores the storage cap when a test that lowered it ends.
class StorageCap {
 public:
  explicit StorageCap(std::int64_t bytes) : previous_(limits::maxStorageBytes()) {
    limits::setMaxStorageBytes(bytes);
  }
  ~StorageCap() { limits::setMaxStorageBytes(previous_); }
  StorageCap(const StorageCap&) = delete;
  StorageCap& operator=(const StorageCap&) = delete;

 private:
  std::int64_t previous_;
};

// A pipe holding these bytes and nothing more, named as a process substitution names it.
class Pipe {
 public:
  explicit Pipe(const Bytes& bytes) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
    read_ = ends[0];
    // Small enough for the pipe's buffer, so no reader is needed while it is written.
    const ssize_t written = ::write(ends[1], bytes.data(), bytes.size());
    ::close(ends[1]);
    if (written != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("short write");
  }
  ~Pipe() { ::close(read_); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  std::string path() const { return "/dev/fd/" + std::to_string(read_); }

 private:
  int read_ = -1;
};

// A pipe cannot say how long it is without being read to its end; the chosen image is read
// without asking, so bytes far past it, beyond the cap, cost nothing and refuse nothing.
TEST(PipedIcon, IsReadAsFarAsTheChosenImageAndNoFurther) {
  const ScopedDisplay display{Display{}};
  const StorageCap cap(16 << 10);
  Bytes file = IcoBuilder().entry(entryOf(gradient32(8), 8)).build();
  const std::size_t iconBytes = file.size();
  file.resize(iconBytes + (40 << 10), 0x5A);
  const Pipe pipe(file);
  TIcon icon;
  ASSERT_NO_THROW(icon.LoadEntryFromFile(pipe.path(), EntryChoice{EntryChoice::By::Largest}));
  EXPECT_EQ(icon.image().fileBytes->size(), iconBytes);
  ASSERT_NE(icon.Handle(), nullptr);
  EXPECT_EQ(icon.Width(), 8);
}

// Data the pipe does hold past the cap is refused at the cap: the pipe is read no further.
TEST(PipedIcon, ImageLongerThanTheCapIsRefusedNamingIt) {
  const StorageCap cap(16 << 10);
  IcoEntry big = entryOf(gradient32(8), 8);
  big.data.resize(20 << 10, 0);
  const Pipe pipe(IcoBuilder().entry(big).build());
  TIcon icon;
  try {
    icon.LoadEntryFromFile(pipe.path(), EntryChoice{EntryChoice::By::Index, 0});
    FAIL() << "read";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.message(), "Cannot open file \"" + pipe.path() +
                               "\". File too large: a source without a size is read up to 16 KiB");
  }
  EXPECT_TRUE(icon.Empty());
}

// An endless device is read as far as its header says it is no icon.
TEST(EndlessDevice, IsRefusedAsNoIconAfterItsHeader) {
  TIcon icon;
  try {
    icon.LoadEntryFromFile("/dev/zero", EntryChoice{EntryChoice::By::Largest});
    FAIL() << "read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.message(), kIconImageNotValid);
  }
}

}  // namespace
}  // namespace tarvello
