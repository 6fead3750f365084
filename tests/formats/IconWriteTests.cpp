// Writing icon files: the one-image 16-colour layout, its colours and mask, re-saving a
// read file unchanged, and the failures of saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/Errors.h"
#include "codecs/ico/IconAssemble.h"
#include "formats/Icon.h"
#include "formats/IconFile.h"
#include "graphics/Display.h"
#include "support/IcoBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::DibImage;
using test::IcoBuilder;

constexpr Argb kBlack = 0x000000, kWhite = 0xFFFFFF;

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | (std::uint32_t{b.at(at + 1)} << 8) |
         (std::uint32_t{b.at(at + 2)} << 16) | (std::uint32_t{b.at(at + 3)} << 24);
}

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// A picture of width x height colours (top row first) with a mask where `clear` says and
// optional opacity.
std::unique_ptr<IconPicture> pictureOf(int width, int height, std::vector<Argb> colors,
                                       const std::set<int>& clear = {},
                                       std::vector<std::uint8_t> alpha = {}) {
  auto color = CreateCompatibleBitmap(width, height);
  auto mask = CreateBitmap(width, height);
  std::vector<Argb> maskRow(static_cast<std::size_t>(width));
  for (Argb& c : colors) c |= 0xFF000000u;
  for (int y = 0; y < height; ++y) {
    writeRow(*color, y, colors.data() + static_cast<std::size_t>(y) * width);
    for (int x = 0; x < width; ++x) {
      maskRow[static_cast<std::size_t>(x)] = clear.count(y * width + x) ? 0xFFFFFFFFu : 0xFF000000u;
    }
    writeRow(*mask, y, maskRow.data());
  }
  return CreateIcon(std::move(color), std::move(mask), std::move(alpha));
}

std::vector<std::uint8_t> encode(std::unique_ptr<IconPicture> picture) {
  TIcon icon;
  icon.SetHandle(std::move(picture));
  MemoryStream out;
  icon.SaveToStream(out);
  return out.bytes();
}

// What a written file says, read straight from the layout: the table and, top row
// first, each pixel's colour index and mask bit.
struct Written {
  std::vector<Argb> table;
  std::vector<int> index;
  std::vector<bool> clear;
  Argb colorAt(std::size_t i) const { return table.at(static_cast<std::size_t>(index[i])); }
};

Written parse(const std::vector<std::uint8_t>& file, int width, int height) {
  Written w;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t at = 62 + 4 * i;
    w.table.push_back((Argb{file.at(at + 2)} << 16) | (Argb{file.at(at + 1)} << 8) | file.at(at));
  }
  const std::size_t xorStride = static_cast<std::size_t>((4 * width + 31) / 32) * 4;
  const std::size_t andStride = static_cast<std::size_t>((width + 31) / 32) * 4;
  const std::size_t andStart = 126 + xorStride * static_cast<std::size_t>(height);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t pair = file.at(126 + row * xorStride + static_cast<std::size_t>(x / 2));
      w.index.push_back(x % 2 == 0 ? pair >> 4 : pair & 0x0F);
      std::uint8_t bits = file.at(andStart + row * andStride + static_cast<std::size_t>(x / 8));
      w.clear.push_back(((bits >> (7 - x % 8)) & 1) != 0);
    }
  }
  return w;
}

class IconWrite : public testing::Test {
 protected:
  ScopedDisplay display_{Display{}};
};

TEST_F(IconWrite, FileSizesAndDirectorySizesFollowThePicture) {
  struct Case {
    int width, height;
    std::size_t size;
    std::uint8_t bWidth, bHeight;
  };
  const Case cases[] = {{32, 32, 766, 32, 32},   {16, 16, 318, 16, 16},
                        {24, 24, 510, 24, 24},   {48, 48, 1662, 48, 48},
                        {1, 1, 134, 1, 1},       {100, 50, 3526, 100, 50},
                        {256, 256, 41086, 0, 0}, {300, 200, 38526, 44, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<std::uint8_t> file = encode(
        pictureOf(c.width, c.height,
                  std::vector<Argb>(static_cast<std::size_t>(c.width * c.height), 0x336699)));
    ASSERT_EQ(file.size(), c.size);
    EXPECT_EQ(file[6], c.bWidth);
    EXPECT_EQ(file[7], c.bHeight);
    EXPECT_EQ(u32At(file, 14), c.size - 22);
    EXPECT_EQ(static_cast<int>(u32At(file, 26)), c.width);
    EXPECT_EQ(static_cast<int>(u32At(file, 30)), 2 * c.height);
    EXPECT_EQ(u32At(file, 42), ((4 * c.width + 31) / 32) * 4 * c.height);

    // Read back, a size byte of 0 is 256 again.
    TIcon back;
    back.LoadFromBytes(file);
    ASSERT_NE(back.Handle(), nullptr);
    EXPECT_EQ(back.Width(), c.bWidth == 0 ? 256 : c.bWidth);
    EXPECT_EQ(back.Height(), c.bHeight == 0 ? 256 : c.bHeight);
  }
}

TEST_F(IconWrite, ImageIsTheIconMakersFourBitImageOfTheSamePicture) {
  // TIcon's file and the icon maker's 4-bit entry come from one indexed-image encoder: a
  // picture of more than sixteen colours, rows that end inside a byte and clear pixels,
  // given to each in its own form, gives the same image bytes.
  const int width = 37;
  const int height = 21;
  std::vector<Argb> colors;
  std::set<int> clear;
  RgbaImage rgba{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    const Argb c = makeArgb(static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 3),
                            static_cast<std::uint8_t>(200 - i % 50), 0);
    colors.push_back(c);
    const bool isClear = i % 11 == 3;
    if (isClear) clear.insert(i);
    rgba.rgba.insert(rgba.rgba.end(),
                     {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                      static_cast<std::uint8_t>(c), isClear ? std::uint8_t{0} : std::uint8_t{255}});
  }
  const std::vector<std::uint8_t> file = encode(pictureOf(width, height, colors, clear));
  const EncodedEntry entry = encodeIconEntry(rgba, EntryEncoding::Indexed4);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 22, file.end()), entry.data);
  EXPECT_EQ(u32At(file, 14), entry.data.size());
}

// The nearest of a written table's entries to a colour, the first of equally near ones.
int nearestEntry(const std::vector<Argb>& table, Argb c) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (std::size_t i = 0; i < table.size(); ++i) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int delta =
          static_cast<int>((table[i] >> shift) & 0xFF) - static_cast<int>((c >> shift) & 0xFF);
      d += delta * delta;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

TEST_F(IconWrite, LargePicturesAreWrittenInBandsAsInOne) {
  // The file's pixels are found again from the counted colours, a band of rows on each
  // core for a large picture. Pictures of many colours (counted by cube) with clear pixels
  // in some rows, from one band to bands that split an odd number of rows: every pixel
  // takes its nearest entry and its mask bit, and up to the icon maker's largest size the
  // image is the icon maker's, which keeps each pixel's key instead.
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{37, 21}, Case{256, 256}, Case{301, 251}, Case{1024, 70}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<Argb> colors;
    std::set<int> clear;
    RgbaImage rgba{c.width, c.height, {}};
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Argb color =
            makeArgb(static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(y * 3),
                     static_cast<std::uint8_t>((x ^ y) * 7), 0);
        colors.push_back(color);
        const bool isClear = y % 5 == 2 && (x * 13 + y) % 9 == 0;
        if (isClear) clear.insert(y * c.width + x);
        rgba.rgba.insert(
            rgba.rgba.end(),
            {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
             static_cast<std::uint8_t>(color), isClear ? std::uint8_t{0} : std::uint8_t{255}});
      }
    }
    const std::vector<std::uint8_t> file = encode(pictureOf(c.width, c.height, colors, clear));
    const Written w = parse(file, c.width, c.height);
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const bool isClear = clear.count(static_cast<int>(i)) != 0;
      ASSERT_EQ(w.clear[i], isClear) << i;
      ASSERT_EQ(w.index[i], nearestEntry(w.table, isClear ? kBlack : colors[i])) << i;
    }
    if (c.width > 256 || c.height > 256) continue;
    const EncodedEntry entry = encodeIconEntry(rgba, EntryEncoding::Indexed4);
    ASSERT_EQ(file.size(), 22 + entry.data.size());
    const auto differ = std::mismatch(entry.data.begin(), entry.data.end(), file.begin() + 22);
    EXPECT_EQ(differ.first, entry.data.end())
        << "first differing byte of the image: " << (differ.first - entry.data.begin());
  }
}

TEST_F(IconWrite, LayoutIsOneFourBitImageWithItsMask) {
  // 5 x 3: rows that end inside a byte and inside a word, four colours and two clear pixels.
  const std::vector<Argb> colors{0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x123456,
                                 0x00FF00, 0xFFFFFF, 0x123456, 0x0000FF, 0xFF0000,
                                 0x123456, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF};
  const std::set<int> clear{4, 10};
  std::vector<std::uint8_t> file = encode(pictureOf(5, 3, colors, clear));
  ASSERT_EQ(file.size(), 126u + 12 + 12);

  const std::vector<std::uint8_t> head(file.begin(), file.begin() + 22);
  const std::vector<std::uint8_t> expectedHead{0, 0, 1, 0,   1, 0, 5, 3,  16, 0, 0,
                                               0, 0, 0, 128, 0, 0, 0, 22, 0,  0, 0};
  EXPECT_EQ(head, expectedHead);
  EXPECT_EQ(u32At(file, 22), 40u);
  EXPECT_EQ(u32At(file, 26), 5u);
  EXPECT_EQ(u32At(file, 30), 6u);
  EXPECT_EQ(u16At(file, 34), 1u);
  EXPECT_EQ(u16At(file, 36), 4u);
  EXPECT_EQ(u32At(file, 38), 0u);
  EXPECT_EQ(u32At(file, 42), 12u);
  EXPECT_EQ(u32At(file, 46), 0u);
  EXPECT_EQ(u32At(file, 50), 0u);
  EXPECT_EQ(u32At(file, 54), 16u);
  EXPECT_EQ(u32At(file, 58), 0u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(file[62 + 4 * i + 3], 0) << "table entry " << i;

  Written w = parse(file, 5, 3);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    bool isClear = clear.count(static_cast<int>(i)) != 0;
    EXPECT_EQ(w.clear[i], isClear) << i;
    EXPECT_EQ(w.colorAt(i), isClear ? kBlack : colors[i]) << i;
  }
  // Five colours and black: the ten entries left over are black too.
  std::multiset<Argb> table(w.table.begin(), w.table.end());
  EXPECT_EQ(table.count(kBlack), 11u);
  // Past the fifth pixel every row is padding, written as zeros.
  for (std::size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(file[126 + 4 * row + 2] & 0x0F, 0);
    EXPECT_EQ(file[126 + 4 * row + 3], 0);
    EXPECT_EQ(file[138 + 4 * row] & 0x07, 0);
    for (std::size_t b = 1; b < 4; ++b) EXPECT_EQ(file[138 + 4 * row + b], 0);
  }
}

TEST_F(IconWrite, SixteenColoursOrFewerAreWrittenExactly) {
  // 16 colours with no clear pixel; 15 and a clear pixel (black makes 16); two colours of
  // a one-bit picture.
  std::vector<Argb> sixteen;
  for (Argb i = 0; i < 16; ++i) sixteen.push_back(0x0F1F2F + i * 0x0B0D03);
  std::vector<Argb> fifteen(sixteen.begin(), sixteen.begin() + 15);
  fifteen.push_back(0x777777);
  const std::vector<Argb> twoColours{kBlack, kWhite, kWhite, kBlack};
  struct Case {
    int width, height;
    std::vector<Argb> colors;
    std::set<int> clear;
  };
  const Case cases[] = {{4, 4, sixteen, {}}, {4, 4, fifteen, {15}}, {2, 2, twoColours, {}}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = encode(pictureOf(c.width, c.height, c.colors, c.clear));
    Written w = parse(file, c.width, c.height);
    for (std::size_t i = 0; i < c.colors.size(); ++i) {
      if (c.clear.count(static_cast<int>(i))) continue;
      EXPECT_EQ(w.colorAt(i), c.colors[i]) << i;
    }
    // And reading the file gives the same picture back.
    TIcon back;
    back.LoadFromBytes(file);
    const IconPicture* picture = back.Handle();
    ASSERT_NE(picture, nullptr);
    for (std::size_t i = 0; i < c.colors.size(); ++i) {
      int x = static_cast<int>(i) % c.width;
      int y = static_cast<int>(i) / c.width;
      bool isClear = c.clear.count(static_cast<int>(i)) != 0;
      EXPECT_EQ(getPixel(*picture->mask, x, y) & 0xFFFFFF, isClear ? kWhite : kBlack);
      if (!isClear) {
        EXPECT_EQ(getPixel(*picture->color, x, y) & 0xFFFFFF, c.colors[i]);
      }
    }
  }
}

TEST_F(IconWrite, ClearPixelsAreBlackEvenWhenTheColoursOverflow) {
  // 64 colours, none of them black, and every fifth pixel clear.
  std::vector<Argb> colors;
  std::set<int> clear;
  for (int i = 0; i < 64; ++i) {
    colors.push_back(0x404040 + static_cast<Argb>(i) * 0x020301);
    if (i % 5 == 0) clear.insert(i);
  }
  Written w = parse(encode(pictureOf(8, 8, colors, clear)), 8, 8);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    bool isClear = clear.count(static_cast<int>(i)) != 0;
    EXPECT_EQ(w.clear[i], isClear) << i;
    // No visible pixel is given black: it is far from every colour of the picture.
    if (isClear) {
      EXPECT_EQ(w.colorAt(i), kBlack) << i;
    } else {
      EXPECT_NE(w.colorAt(i), kBlack) << i;
    }
  }
}

TEST_F(IconWrite, ManyColoursTakeTheirNearestEntryAroundClearPixels) {
  // 5360 colours, past those counted one by one, in rows of every kind the writer meets:
  // plain, with mask-clear pixels, with faint pixels, and plain again after them. An odd
  // width leaves half a byte at each row's end.
  constexpr int kWidth = 67, kHeight = 80;
  std::vector<Argb> colors;
  std::vector<std::uint8_t> alpha;
  std::set<int> masked;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      colors.push_back((static_cast<Argb>(x * 3 + (y & 1)) << 16) |
                       (static_cast<Argb>(y * 3) << 8) | static_cast<Argb>((x * y) & 0xFF));
      if (y % 4 == 1 && x % 7 == 0) masked.insert(y * kWidth + x);
      alpha.push_back(y % 4 == 2 && x % 3 == 0 ? 100 : 255);
    }
  }
  Written w = parse(encode(pictureOf(kWidth, kHeight, colors, masked, alpha)), kWidth, kHeight);
  const auto nearest = [&w](Argb c) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
      int d = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int delta = static_cast<int>((w.table[static_cast<std::size_t>(i)] >> shift) & 0xFF) -
                          static_cast<int>((c >> shift) & 0xFF);
        d += delta * delta;
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  };
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const bool isClear = masked.count(static_cast<int>(i)) != 0 || alpha[i] < 128;
    ASSERT_EQ(w.clear[i], isClear) << i;
    ASSERT_EQ(w.index[i], nearest(isClear ? kBlack : colors[i])) << i;
  }
  EXPECT_EQ(w.colorAt(static_cast<std::size_t>(kWidth)), kBlack) << "a clear pixel";
}

TEST_F(IconWrite, OpacityClearsFaintPixelsAndLaysTheRestOverWhite) {
  // Black at opacity 200 shows as grey 55 over white; below 128 a pixel is clear.
  const std::vector<Argb> colors{0x000000, 0xFF0000, 0x0000FF, 0x00FF00};
  const std::vector<std::uint8_t> alpha{200, 255, 127, 128};
  Written w = parse(encode(pictureOf(4, 1, colors, {}, alpha)), 4, 1);
  EXPECT_EQ(w.colorAt(0), 0x373737u);
  EXPECT_FALSE(w.clear[0]);
  EXPECT_EQ(w.colorAt(1), 0xFF0000u);
  EXPECT_TRUE(w.clear[2]);
  EXPECT_EQ(w.colorAt(2), kBlack);
  EXPECT_EQ(w.colorAt(3), 0x7FFF7Fu);
  EXPECT_FALSE(w.clear[3]);
}

TEST_F(IconWrite, ReadFilesAreWrittenBackByteForByteDecodedOrNot) {
  std::vector<std::vector<std::uint8_t>> files;
  files.push_back(
      IcoBuilder()
          .reserved(7)
          .image(DibImage(16, 16, 8))
          .image(DibImage(32, 32, 32).fill(0x80FF0000))
          .entry(test::IcoEntry{48,
                                48,
                                0,
                                0,
                                1,
                                32,
                                test::pngStream(48, 48, std::vector<Argb>(48 * 48, 0xFF00FF00)),
                                {},
                                {}})
          .build());
  files.push_back(test::readFile(test::corpusFile("ico/pillow/pillow.ico")));

  test::TempDir dir;
  for (const auto& bytes : files) {
    TIcon icon;
    icon.LoadFromBytes(bytes);
    icon.SaveToFile(dir.file("undecoded.ico"));
    EXPECT_EQ(test::readFile(dir.file("undecoded.ico")), bytes);
    ASSERT_NE(icon.Handle(), nullptr);
    icon.SaveToFile(dir.file("decoded.ico"));
    EXPECT_EQ(test::readFile(dir.file("decoded.ico")), bytes);
  }
}

TEST_F(IconWrite, APictureIsEncodedOnceAndCopiesWriteTheSameBytes) {
  TIcon icon;
  icon.SetHandle(pictureOf(3, 3, std::vector<Argb>(9, 0x102030)));
  TIcon copy = icon;
  MemoryStream first;
  icon.SaveToStream(first);
  ASSERT_TRUE(copy.image().fileBytes.has_value());
  const std::uint8_t* encoded = copy.image().fileBytes->data();
  MemoryStream second;
  copy.SaveToStream(second);
  EXPECT_EQ(second.bytes(), first.bytes());
  EXPECT_EQ(copy.image().fileBytes->data(), encoded);
  EXPECT_NE(icon.Handle(), nullptr);
  EXPECT_EQ(icon.Width(), 32) << "a picture's icon reports the standard size";
}

TEST_F(IconWrite, FailedSavesLeaveTheTargetAsItWas) {
  test::TempDir dir;
  const std::vector<std::uint8_t> old{'o', 'l', 'd'};
  const std::string existing = dir.write("existing.ico", old);

  auto failsWith = [&](TIcon& icon, const std::string& message) {
    for (const std::string& target : {existing, dir.file("new.ico")}) {
      try {
        icon.SaveToFile(target);
        ADD_FAILURE() << "saved to " << target;
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.message(), message);
      }
    }
    EXPECT_EQ(test::readFile(existing), old);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ico")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary left behind";
  };

  TIcon empty;
  failsWith(empty, kIconImageNotValid);

  auto maskOnly = std::make_unique<IconPicture>();
  maskOnly->mask = CreateBitmap(4, 4);
  TIcon noColour;
  noColour.SetHandle(std::move(maskOnly));
  failsWith(noColour, kBitmapImageNotValid);

  TIcon good;
  good.SetHandle(pictureOf(2, 2, std::vector<Argb>(4, 0x445566)));
  EXPECT_THROW(good.SaveToFile(dir.file("no-such-folder/icon.ico")), EFCreateError);
}

// A picture whose icon image is over kWholeIconBytes is written a band of rows at a time,
// bottom band first, its mask rows after all the indexes: the same bytes as the file built
// whole, for rows of their own at the edges of bands and rows that share their pattern.
TEST_F(IconWrite, LargePicturesAreWrittenBandByBandAsBuiltWhole) {
  const int width = 8192;
  const int height = 4200;
  auto color = CreateCompatibleBitmap(width, height);
  auto mask = CreateBitmap(width, height);
  std::vector<Argb> row(static_cast<std::size_t>(width));
  std::vector<Argb> maskRow(static_cast<std::size_t>(width));
  for (int y : {0, 1, 103, 255, 256, 2047, 3943, 3944, 4198, 4199}) {
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x)] =
          makeArgb(static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(x >> 5),
                   static_cast<std::uint8_t>(y * 7), 255);
      maskRow[static_cast<std::size_t>(x)] = (x + y) % 11 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    writeRow(*color, y, row.data());
    writeRow(*mask, y, maskRow.data());
  }
  auto picture = CreateIcon(std::move(color), std::move(mask));
  ASSERT_TRUE(writtenInBands(*picture));
  const std::vector<std::uint8_t> whole = encodeIcon(*picture);

  TIcon icon;
  icon.SetHandle(picture->clone());
  MemoryStream first;
  icon.SaveToStream(first);
  EXPECT_TRUE(first.bytes() == whole);
  // Not kept: a second save makes the same bytes again.
  EXPECT_FALSE(icon.image().fileBytes.has_value());
  MemoryStream second;
  icon.SaveToStream(second);
  EXPECT_TRUE(second.bytes() == whole);
}

// Rows of a surface that share patterns are counted once for all of them, weighted by how
// many they are, and their keys found once: the file must be the one that counting every
// row gives. Rows come in groups alike (some with clear pixels, some not) among rows of their
// own, with few colours (counted one by one) and with many (counted by cube).
TEST_F(IconWrite, RowsSharingPatternsAreWrittenAsRowsOfTheirOwn) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{16, 300}, Case{96, 300}, Case{700, 90}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // Rows whose number is 1 past a multiple of 4 have pixels of their own; the others show
    // one of five groups, the odd groups with clear pixels.
    const auto group = [](int y) { return y % 4 == 1 ? -1 : (y / 4) % 5; };
    std::vector<Argb> colors;
    std::set<int> clear;
    for (int y = 0; y < c.height; ++y) {
      const int g = group(y);
      for (int x = 0; x < c.width; ++x) {
        const bool isClear = g < 0 ? y % 5 == 2 && (x * 13 + y) % 9 == 0 : g % 2 == 1 && x % 7 == g;
        if (isClear) clear.insert(y * c.width + x);
        colors.push_back(g < 0 ? makeArgb(static_cast<std::uint8_t>(x * 5 + y),
                                          static_cast<std::uint8_t>(y * 3),
                                          static_cast<std::uint8_t>((x ^ y) * 7), 0)
                               : makeArgb(static_cast<std::uint8_t>(x * 7 + g * 31),
                                          static_cast<std::uint8_t>(g * 13 + x),
                                          static_cast<std::uint8_t>((x ^ g) * 5), 0));
      }
    }
    std::unique_ptr<IconPicture> plain = pictureOf(c.width, c.height, colors, clear);
    // The same pixels, the grouped rows sharing one pattern of colour and one of mask.
    auto color = CreateCompatibleBitmap(c.width, c.height);
    auto mask = CreateBitmap(c.width, c.height);
    std::map<int, std::pair<int, int>> patterns;
    int sharedRows = 0;
    for (int y = 0; y < c.height; ++y) {
      const Surface& plainColor = *plain->color;
      const Surface& plainMask = *plain->mask;
      const int g = group(y);
      if (g < 0) {
        std::copy_n(plainColor.scanLine(y), color->stride(), color->scanLine(y));
        std::copy_n(plainMask.scanLine(y), mask->stride(), mask->scanLine(y));
        continue;
      }
      if (!patterns.count(g)) {
        const std::uint8_t* colorRow = plainColor.scanLine(y);
        const std::uint8_t* maskRow = plainMask.scanLine(y);
        patterns[g] = {color->addPattern({colorRow, colorRow + color->stride()}),
                       mask->addPattern({maskRow, maskRow + mask->stride()})};
      }
      color->shareRow(y, patterns[g].first);
      mask->shareRow(y, patterns[g].second);
      sharedRows += color->sharedRow(y) >= 0 && mask->sharedRow(y) >= 0 ? 1 : 0;
    }
    ASSERT_EQ(sharedRows, c.height - (c.height + 2) / 4);
    auto shared = CreateIcon(std::move(color), std::move(mask));
    EXPECT_EQ(encode(std::move(shared)), encode(std::move(plain)));
  }
}

}  // namespace
}  // namespace tarvello
