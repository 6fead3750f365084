// Icon and cursor files of several images: the directory agrees with every image, each
// encoding reads back as written, and the masks follow their thresholds.
#include <gtest/gtest.h>

#include "codecs/ico/IconAssemble.h"
#include "formats/IconFile.h"
#include "codecs/ico/IconRgba.h"
#include "base/Errors.h"

namespace tarvello {
namespace {

// Eight colours in soft and hard alpha, so 4- and 8-bit images hold them exactly and
// an alpha or channel mix-up shows in every one.
RgbaImage art(int side) {
  static const std::uint8_t kColors[8][3] = {{255, 0, 0},     {0, 255, 0},  {0, 0, 255},
                                             {250, 200, 10},  {1, 2, 3},    {90, 90, 90},
                                             {255, 255, 255}, {0, 128, 255}};
  RgbaImage image{side, side, {}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const auto* c = kColors[(x / 3 + y) % 8];
      const std::uint8_t a = (x + y) % 5 == 0 ? 0 : ((x + 2 * y) % 7 == 0 ? 90 : 255);
      image.rgba.insert(image.rgba.end(), {c[0], c[1], c[2], a});
    }
  }
  return image;
}

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return u16At(b, at) | std::uint32_t{u16At(b, at + 2)} << 16;
}

// What a correct reader must see of each pixel: masked pixels of a 32-bit image are
// transparent black; an image with no alpha shows opaque where the mask is clear.
RgbaImage expected(const RgbaImage& picture, EntryEncoding encoding) {
  RgbaImage out = picture;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    std::uint8_t& a = out.rgba[i + 3];
    const bool indexed = encoding == EntryEncoding::Indexed4 || encoding == EntryEncoding::Indexed8;
    const std::uint8_t below = indexed ? kIndexedMaskBelow : kBgraMaskBelow;
    if (a < below) {
      std::fill_n(out.rgba.begin() + static_cast<std::ptrdiff_t>(i), 4, std::uint8_t{0});
    } else if (indexed) {
      a = 255;
    }
  }
  return out;
}

struct EncodingCase {
  EntryEncoding encoding;
  const char* name;
  int bitCount;
  int colorCount;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class IconEntries : public testing::TestWithParam<EncodingCase> {};

TEST_P(IconEntries, DirectoryAgreesWithEachImageAndPixelsReadBack) {
  // 256 is the size whose directory byte is 0; 1 and 33 test the row padding.
  const std::vector<int> sides = {256, 33, 1};
  std::vector<EncodedEntry> entries;
  for (int side : sides) entries.push_back(encodeIconEntry(art(side), GetParam().encoding));
  const std::vector<std::uint8_t> file = assembleIconFile(entries);

  ASSERT_GE(file.size(), kIconDirSize + kIconDirEntrySize * sides.size());
  EXPECT_EQ(u16At(file, 0), 0);
  EXPECT_EQ(u16At(file, 2), kIconTypeIcon);
  ASSERT_EQ(u16At(file, 4), sides.size());
  auto offset = static_cast<std::uint32_t>(kIconDirSize + kIconDirEntrySize * sides.size());
  for (std::size_t i = 0; i < sides.size(); ++i) {
    SCOPED_TRACE(sides[i]);
    const std::size_t at = kIconDirSize + kIconDirEntrySize * i;
    EXPECT_EQ(file[at], sides[i] & 0xFF);
    EXPECT_EQ(file[at + 1], sides[i] & 0xFF);
    EXPECT_EQ(file[at + 2], GetParam().colorCount);
    EXPECT_EQ(file[at + 3], 0);
    EXPECT_EQ(u16At(file, at + 4), 1);
    EXPECT_EQ(u16At(file, at + 6), GetParam().bitCount);
    EXPECT_EQ(u32At(file, at + 8), entries[i].data.size());
    EXPECT_EQ(u32At(file, at + 12), offset);
    offset += static_cast<std::uint32_t>(entries[i].data.size());

    const ICONDIRENTRY entry = readIconEntry(file, i);
    const RgbaImage back = decodeIconEntryRgba(file, entry, limits::Limits::inForce());
    ASSERT_EQ(back.width, sides[i]);
    ASSERT_EQ(back.height, sides[i]);
    EXPECT_EQ(back.rgba, expected(art(sides[i]), GetParam().encoding).rgba);
  }
  EXPECT_EQ(offset, file.size());
}

INSTANTIATE_TEST_SUITE_P(Encodings, IconEntries,
                         testing::Values(EncodingCase{EntryEncoding::Bgra32, "Bgra32", 32, 0},
                                         EncodingCase{EntryEncoding::Png, "Png", 32, 0},
                                         EncodingCase{EntryEncoding::Indexed8, "Indexed8", 8, 0},
                                         EncodingCase{EntryEncoding::Indexed4, "Indexed4", 4, 16}),
                         [](const testing::TestParamInfo<EncodingCase>& c) {
                           return c.param.name;
                         });

// One row of four pixels at the opacities either side of each threshold.
RgbaImage thresholdRow() {
  return RgbaImage{4, 1, {200, 100, 50, 0, 200, 100, 50, 1, 200, 100, 50, 127, 200, 100, 50, 128}};
}

TEST(IconMasks, BgraMasksOnlyPixelsThatShowNothingAndStoresThemBlack) {
  const EncodedEntry entry = encodeIconEntry(thresholdRow(), EntryEncoding::Bgra32);
  // Header, one row of four BGRA pixels, one mask row padded to four bytes.
  ASSERT_EQ(entry.data.size(), 40u + 16u + 4u);
  EXPECT_EQ(u32At(entry.data, 8), 2u);  // the height counts colour and mask rows
  const std::vector<std::uint8_t> pixels(entry.data.begin() + 40, entry.data.begin() + 56);
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 50, 100, 200, 1, 50, 100, 200, 127, 50,
                                               100, 200, 128}));
  EXPECT_EQ(entry.data[56], 0x80);
}

TEST(IconMasks, IndexedMasksBelowHalfOpacityOverBlack) {
  for (EntryEncoding encoding : {EntryEncoding::Indexed8, EntryEncoding::Indexed4}) {
    const EncodedEntry entry = encodeIconEntry(thresholdRow(), encoding);
    const std::size_t table = 4u << entry.bitCount;
    const std::size_t xorBytes = 4;
    ASSERT_EQ(entry.data.size(), 40u + table + xorBytes + 4u);
    EXPECT_EQ(entry.data[40 + table + xorBytes], 0xE0) << entry.bitCount;
    // Each masked pixel's index names black in the table.
    auto index = [&](int x) {
      const std::uint8_t byte = entry.data[40 + table + (entry.bitCount == 8 ? x : x / 2)];
      return entry.bitCount == 8 ? byte : (x % 2 ? byte & 15 : byte >> 4);
    };
    for (int x = 0; x < 3; ++x) {
      const std::size_t at = 40 + 4 * static_cast<std::size_t>(index(x));
      EXPECT_EQ(u32At(entry.data, at), 0u) << entry.bitCount << " bits, pixel " << x;
    }
  }
}

TEST(IconFiles, CursorKeepsEachHotspotWherePlanesAndBitCountWouldBe) {
  const std::vector<EncodedEntry> entries = {encodeIconEntry(art(32), EntryEncoding::Bgra32),
                                             encodeIconEntry(art(16), EntryEncoding::Indexed4)};
  const std::vector<Hotspot> hotspots = {{31, 5}, {15, 2}};
  const std::vector<std::uint8_t> file = assembleIconFile(entries, hotspots);
  EXPECT_EQ(u16At(file, 2), kIconTypeCursor);
  EXPECT_EQ(u16At(file, 6 + 4), 31);
  EXPECT_EQ(u16At(file, 6 + 6), 5);
  EXPECT_EQ(u16At(file, 22 + 4), 15);
  EXPECT_EQ(u16At(file, 22 + 6), 2);
}

TEST(IconFiles, RefusesWhatNoDirectoryCanHold) {
  EXPECT_THROW(
      encodeIconEntry(RgbaImage{257, 1, std::vector<std::uint8_t>(257 * 4)}, EntryEncoding::Bgra32),
      EInvalidGraphic);
  EXPECT_THROW(encodeIconEntry(RgbaImage{2, 2, std::vector<std::uint8_t>(12)}, EntryEncoding::Png),
               EInvalidGraphic);
  EXPECT_THROW(assembleIconFile({}), EInvalidGraphic);
  const std::vector<EncodedEntry> one = {encodeIconEntry(art(4), EntryEncoding::Bgra32)};
  const std::vector<Hotspot> two = {{0, 0}, {1, 1}};
  EXPECT_THROW(assembleIconFile(one, two), EInvalidGraphic);
}

}  // namespace
}  // namespace tarvello
