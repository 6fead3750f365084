// The directory of icon and cursor files listed from the header, the directory and each
// image's own header alone, and the choice of one entry by index, size or extent.
#include <gtest/gtest.h>

#include <cctype>

#include "base/Errors.h"
#include "codecs/ico/Directory.h"
#include "support/IcoBuilder.h"

namespace tarvello {
namespace {

// What the listing says of entry 0 of a file.
struct FactsCase {
  const char* name;
  std::vector<std::uint8_t> file;
  std::optional<ImageFormat> format;
  std::optional<ImageSize> size;
  std::optional<int> bits;
};

void PrintTo(const FactsCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint8_t> oneEntry(std::vector<std::uint8_t> data) {
  test::IcoEntry entry;
  entry.data = std::move(data);
  return test::IcoBuilder().entry(entry).build();
}

std::vector<FactsCase> factsCases() {
  const std::vector<std::uint8_t> png = test::pngStream(16, 8, std::vector<Argb>(128, 0xFF00FF00));
  std::vector<FactsCase> cases;
  cases.push_back({"bitmap", oneEntry(test::DibImage(24, 12, 8).build()), ImageFormat::Bitmap,
                   ImageSize{24, 12}, 8});
  cases.push_back({"png", oneEntry(png), ImageFormat::Png, ImageSize{16, 8}, 32});
  // Only the headers are read: pixel data that is not there changes nothing.
  std::vector<std::uint8_t> headerOnly = test::DibImage(32, 32, 32).build();
  headerOnly.resize(40);
  cases.push_back(
      {"bitmap_header_alone", oneEntry(headerOnly), ImageFormat::Bitmap, ImageSize{32, 32}, 32});
  std::vector<std::uint8_t> pngHeaderOnly(png.begin(), png.begin() + 33);
  cases.push_back(
      {"png_header_alone", oneEntry(pngHeaderOnly), ImageFormat::Png, ImageSize{16, 8}, 32});
  // A header cut before its checksum, and a first chunk that is not the header.
  std::vector<std::uint8_t> pngCut(png.begin(), png.begin() + 32);
  cases.push_back(
      {"png_header_cut", oneEntry(pngCut), ImageFormat::Png, std::nullopt, std::nullopt});
  std::vector<std::uint8_t> misnamed = png;
  misnamed[12] = 'i';
  cases.push_back({"png_first_chunk_not_header", oneEntry(misnamed), ImageFormat::Png, std::nullopt,
                   std::nullopt});
  // A header shorter than 40 bytes is some other structure; a depth no icon has gives no
  // depth; a height of one row gives no size.
  cases.push_back({"bitmap_header_of_12", oneEntry(test::DibImage(4, 4, 8).headerSize(12).build()),
                   ImageFormat::Bitmap, std::nullopt, std::nullopt});
  cases.push_back({"bitmap_of_7_bits", oneEntry(test::DibImage(4, 4, 8).bitCount(7).build()),
                   ImageFormat::Bitmap, ImageSize{4, 4}, std::nullopt});
  cases.push_back({"bitmap_of_one_row", oneEntry(test::DibImage(4, 4, 8).heightField(1).build()),
                   ImageFormat::Bitmap, std::nullopt, 8});
  // Data that is directory bytes, or that the directory cannot reach, is no image.
  test::IcoEntry intoDirectory;
  intoDirectory.data = test::DibImage(4, 4, 8).build();
  intoDirectory.imageOffset = 6;
  cases.push_back({"data_inside_the_directory", test::IcoBuilder().entry(intoDirectory).build(),
                   std::nullopt, std::nullopt, std::nullopt});
  test::IcoEntry empty;
  empty.data = test::DibImage(4, 4, 8).build();
  empty.bytesInRes = 0;
  cases.push_back({"no_bytes", test::IcoBuilder().entry(empty).build(), std::nullopt, std::nullopt,
                   std::nullopt});
  test::IcoEntry sound;
  sound.data = test::DibImage(4, 4, 8).build();
  cases.push_back({"directory_cut_short", test::IcoBuilder().count(3000).entry(sound).build(),
                   std::nullopt, std::nullopt, std::nullopt});
  return cases;
}

class ListedFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(ListedFacts, AreWhatTheImageHeaderSays) {
  const std::optional<IconDirectory> directory = listIconEntries(GetParam().file);
  ASSERT_TRUE(directory);
  ASSERT_FALSE(directory->entries.empty());
  const EntryFacts& facts = directory->entries[0];
  EXPECT_EQ(facts.format, GetParam().format);
  EXPECT_EQ(facts.imageSize, GetParam().size);
  EXPECT_EQ(facts.bitsPerPixel, GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(Entries, ListedFacts, testing::ValuesIn(factsCases()),
                         [](const testing::TestParamInfo<FactsCase>& c) { return c.param.name; });

TEST(IconDirectoryListing, TellsIconsFromCursorsAndRefusesOtherFiles) {
  const std::vector<std::uint8_t> cursor = test::IcoBuilder().type(2).build();
  ASSERT_TRUE(listIconEntries(cursor));
  EXPECT_EQ(listIconEntries(cursor)->kind, IconKind::Cursor);
  EXPECT_TRUE(listIconEntries(cursor)->entries.empty());
  // Only the entries whose slot lies wholly in the file are listed.
  test::IcoEntry entry;
  entry.data = test::DibImage(4, 4, 8).build();
  std::vector<std::uint8_t> cut = test::IcoBuilder().count(2).entry(entry).entry(entry).build();
  cut.resize(6 + 16 + 15);
  ASSERT_TRUE(listIconEntries(cut));
  EXPECT_EQ(listIconEntries(cut)->declaredCount, 2);
  EXPECT_EQ(listIconEntries(cut)->entries.size(), 1u);

  EXPECT_FALSE(listIconEntries(test::IcoBuilder().type(0).build()));
  EXPECT_FALSE(listIconEntries(test::IcoBuilder().type(3).build()));
  EXPECT_FALSE(listIconEntries(std::vector<std::uint8_t>{0, 0, 1, 0, 1}));
  // A BMP file whose size word happens to read as type 1.
  EXPECT_FALSE(listIconEntries(std::vector<std::uint8_t>{'B', 'M', 1, 0, 0, 0}));
  EXPECT_EQ(foreignKind(std::vector<std::uint8_t>{'B', 'M', 1, 0, 0, 0}), "a BMP picture");
}

struct ChoiceCase {
  const char* text;
  std::optional<std::size_t> chosen;  // nothing: the choice names no entry
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.text; }

class EntryChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(EntryChoiceTest, NamesTheEntry) {
  // 32x32 at 8 bits, 16x16, 32x32 at 32 bits, 256x256: sizes are the images' own, and
  // among one size the deeper entry wins wherever it stands.
  test::IcoEntry small8;
  small8.data = test::DibImage(32, 32, 8).build();
  test::IcoEntry sixteen;
  sixteen.width = sixteen.height = 16;
  sixteen.data = test::DibImage(16, 16, 32).build();
  test::IcoEntry deep;
  deep.data = test::DibImage(32, 32, 32).build();
  test::IcoEntry large;
  large.width = large.height = 0;
  large.data = test::pngStream(256, 256, std::vector<Argb>(65536, 0xFF000000));
  const std::vector<std::uint8_t> file =
      test::IcoBuilder().entry(small8).entry(sixteen).entry(deep).entry(large).build();
  const std::vector<EntryFacts> entries = listIconEntries(file).value().entries;
  const std::optional<EntryChoice> choice = parseEntryChoice(GetParam().text);
  ASSERT_TRUE(choice);
  if (GetParam().chosen) {
    EXPECT_EQ(resolveEntryChoice(entries, *choice), *GetParam().chosen);
  } else {
    EXPECT_THROW(resolveEntryChoice(entries, *choice), EInvalidGraphic);
  }
}

INSTANTIATE_TEST_SUITE_P(FourEntries, EntryChoiceTest,
                         testing::Values(ChoiceCase{"largest", 3}, ChoiceCase{"smallest", 1},
                                         ChoiceCase{"32x32", 2}, ChoiceCase{"16X16", 1},
                                         ChoiceCase{"0", 0}, ChoiceCase{"3", 3},
                                         ChoiceCase{"4", std::nullopt},
                                         ChoiceCase{"48x48", std::nullopt}),
                         [](const testing::TestParamInfo<ChoiceCase>& c) {
                           std::string name = std::string("entry_") + c.param.text;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(EntryChoice, RefusesTextThatNamesNoChoice) {
  for (const char* text : {"", "big", "-1", "x", "16x", "0x16", "16x16x16", "70000", "+3"}) {
    EXPECT_FALSE(parseEntryChoice(text)) << text;
  }
  EXPECT_FALSE(listIconEntries(std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tarvello
