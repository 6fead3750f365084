// Reading icon files: the type check at reading, the choice of one image, decoding its
// data, and the refusals that come with the first request for the picture.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "formats/Bitmap.h"
#include "base/Errors.h"
#include "formats/Icon.h"
#include "formats/IconFile.h"
#include "graphics/Display.h"
#include "base/Limits.h"
#include "support/BmpBuilder.h"
#include "support/ByteBuilder.h"
#include "support/IcoBuilder.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using test::DibImage;
using test::IcoBuilder;
using test::IcoEntry;

// Plain 24-bit colours with a zero top byte. They compare directly with rgbAt, which drops that
// byte, and a 32-bit pixel built from one of them has a fourth byte of zero.
constexpr Argb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
               kBlack = 0x000000, kYellow = 0xFFFF00, kCyan = 0x00FFFF, kMagenta = 0xFF00FF;

// Table entries hold blue, green, red and a zero reserved byte in that order, so kRed 0xFF0000
// becomes {0x00, 0x00, 0xFF, 0}.
RGBQUAD quad(Argb c) {
  return RGBQUAD{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                 static_cast<std::uint8_t>(c >> 16), 0};
}

// Drops the top byte of the surface pixel, so colour checks ignore whatever that byte holds;
// opacity is checked through picture.alpha instead.
Argb rgbAt(const Surface& surface, int x, int y) { return getPixel(surface, x, y) & 0xFFFFFF; }

// The mask's table is black then white: a set (transparent) bit reads white.
bool maskSet(const IconPicture& picture, int x, int y) {
  // Any colour but white, black included, counts as a clear bit.
  return rgbAt(*picture.mask, x, y) == kWhite;
}

// Every test runs on the usual display: 32 bits per pixel, 32 x 32 standard icons.
class IconRead : public testing::Test {
 protected:
  // Built before each test body and dropped after it, so every decode in a test sees depth 32 and
  // a standard size of 32 unless the test opens its own ScopedDisplay.
  ScopedDisplay display_{Display{}};
};

// A 1 x 1 image whose one colour names the entry, under a directory entry of any size.
IcoEntry namedEntry(std::uint8_t width, std::uint8_t height, Argb name, std::uint8_t colorCount = 0,
                    std::uint8_t reserved = 0) {
  IcoEntry e;
  e.width = width;
  e.height = height;
  e.colorCount = colorCount;
  e.reserved = reserved;
  // The data is always one pixel at one bit, with a one-colour table, whatever size the directory
  // entry claims. The decoder stretches it to the entry's size, so pixel (0, 0) of the result
  // tells which entry was decoded.
  e.data = DibImage(1, 1, 1).colors({quad(name)}).build();
  return e;
}

// Restores the storage cap when a test that lowered it ends.
class StorageCap {
 public:
  // The current cap is read before it is lowered, so the destructor puts back exactly that value
  // even when a failed ASSERT leaves the test early.
  explicit StorageCap(std::int64_t bytes) : previous_(limits::maxStorageBytes()) {
    limits::setMaxStorageBytes(bytes);
  }
  ~StorageCap() { limits::setMaxStorageBytes(previous_); }
  // With copying deleted, two objects cannot each restore the same saved cap.
  StorageCap(const StorageCap&) = delete;
  StorageCap& operator=(const StorageCap&) = delete;

 private:
  // The cap in force when this object was made.
  std::int64_t previous_;
};

// ---- Reading -------------------------------------------------------------------------

TEST_F(IconRead, ShortFilesAndCursorsAreRefusedAndLeaveTheIconAsItWas) {
  // A valid one-image icon, loaded first into each fresh icon so that a refused load can be
  // checked against it afterwards.
  const std::vector<std::uint8_t> good = IcoBuilder().image(DibImage(2, 2, 24)).build();
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  // Prefixes of 0 to 5 bytes stop inside the 6-byte header of reserved word, type and count. Each
  // must fail as a read error, not as a format error.
  for (std::size_t size = 0; size < 6; ++size) {
    cases.push_back(
        {std::vector<std::uint8_t>(good.begin(), good.begin() + size), kStreamReadError});
  }
  // These headers are complete but carry a type other than icon: 2 for a cursor, then 3 and
  // 0xFFFF. Type 0 is left out because it reads as a stock icon.
  for (std::uint16_t type : {std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
    cases.push_back(
        {IcoBuilder().type(type).image(DibImage(2, 2, 24)).build(), kIconImageNotValid});
  }
  // Every case starts from the good icon, so the final checks can tell whether a refused read
  // changed anything.
  for (const Case& c : cases) {
    TIcon icon;
    icon.LoadFromBytes(good);
    try {
      icon.LoadFromBytes(c.bytes);
      // ADD_FAILURE rather than FAIL, so a case that wrongly succeeds still reaches the check on
      // the kept bytes and the remaining cases still run.
      ADD_FAILURE() << "read " << c.bytes.size() << " bytes";
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), c.message) << c.bytes.size() << " bytes";
      // The expected message decides the expected exception type: truncation gives a read error, a
      // wrong type word gives an invalid graphic.
      if (c.message == kStreamReadError) {
        EXPECT_NE(dynamic_cast<const EReadError*>(&e), nullptr);
      } else {
        EXPECT_NE(dynamic_cast<const EInvalidGraphic*>(&e), nullptr);
      }
    }
    // Whatever the refusal, fileBytes still holds the good icon's bytes, so a failed load never
    // leaves a half-read file in place.
    ASSERT_TRUE(icon.image().fileBytes.has_value());
    EXPECT_EQ(*icon.image().fileBytes, good);
  }
}

TEST_F(IconRead, LoadFromFileKeepsTheWholeFileAndAMissingFileFailsToOpen) {
  test::TempDir dir;
  // The directory is damaged (no image data at all): reading does not look at it.
  std::vector<std::uint8_t> bytes = IcoBuilder().count(3).build();
  // One trailing byte, kept verbatim in fileBytes like every other byte.
  bytes.push_back(0x5A);
  TIcon icon;
  icon.LoadFromFile(dir.write("damaged.ico", bytes));
  ASSERT_TRUE(icon.image().fileBytes.has_value());
  EXPECT_EQ(*icon.image().fileBytes, bytes);
  // Loading only stores bytes; nothing is decoded until the picture is asked for, which is why the
  // damage goes unnoticed here.
  EXPECT_EQ(icon.image().picture, nullptr);

  // A file that cannot be opened throws EFOpenError, and the next check shows the previously
  // loaded bytes survive.
  EXPECT_THROW(icon.LoadFromFile(dir.file("missing.ico")), EFOpenError);
  EXPECT_EQ(*icon.image().fileBytes, bytes);
}

TEST_F(IconRead, SizeIsTheStandardOneUntilDecodingThenTheEntrysOwn) {
  for (int side : {16, 48}) {
    auto s = static_cast<std::uint8_t>(side);
    TIcon icon;
    icon.LoadFromBytes(IcoBuilder().image(DibImage(s, s, 4)).build());
    // Before decoding, the size reported is the display's standard 32, not the 16 or 48 the entry
    // holds.
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    // Handle decodes; from then on Width and Height report the decoded entry's own side.
    ASSERT_NE(icon.Handle(), nullptr);
    EXPECT_EQ(icon.Width(), side);
    EXPECT_EQ(icon.Height(), side);
    EXPECT_EQ(icon.Handle()->width(), side);
  }
  // The standard size is the display's, asked each time.
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().image(DibImage(16, 16, 4)).build());
  // The display's fields here are depth, then 1, then standard width and height, as the choice
  // tests build them.
  ScopedDisplay large{Display{32, 1, 48, 40}};
  // The undecoded icon now reports 48 x 40. The standard size is looked up from the current
  // display on each call, not fixed at load.
  EXPECT_EQ(icon.Width(), 48);
  EXPECT_EQ(icon.Height(), 40);
}

TEST_F(IconRead, StockIconGivesTheApplicationIconAndKeepsTheStandardSize) {
  TIcon icon;
  // Type zero with no entries is accepted at reading and, when decoded, gives the stock
  // application icon.
  icon.LoadFromBytes(IcoBuilder().type(0).count(0).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  const IconPicture& app = LoadIconA(IDI_APPLICATION);
  ASSERT_EQ(picture->width(), app.width());
  for (int y = 0; y < app.height(); ++y) {
    for (int x = 0; x < app.width(); ++x) {
      ASSERT_EQ(getPixel(*picture->color, x, y), getPixel(*app.color, x, y));
      ASSERT_EQ(getPixel(*picture->mask, x, y), getPixel(*app.mask, x, y));
    }
  }
  // The stock picture records no known width, so Width keeps following the display's standard
  // size, as the switch to 48 then shows.
  EXPECT_EQ(icon.image().knownWidth, 0);
  ScopedDisplay large{Display{32, 1, 48, 48}};
  EXPECT_EQ(icon.Width(), 48);
}

TEST_F(IconRead, DecodingHappensOnceAndCopiesShareThePicture) {
  TIcon icon;
  // A non-zero reserved word in the header does not stop the read.
  icon.LoadFromBytes(IcoBuilder().reserved(0x1234).image(DibImage(8, 8, 8)).build());
  // The copy is made before any decoding, yet afterwards both icons return the same picture
  // pointer. Decoding happens once, and its result is shared between copies.
  TIcon copy = icon;
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(icon.Handle(), picture);
  EXPECT_EQ(copy.Handle(), picture);
  EXPECT_EQ(copy.Width(), 8);
}

TEST_F(IconRead, SizeCanBeSetOnlyWhileThereIsNoPicture) {
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().image(DibImage(16, 16, 4)).build());
  // Setting the size before decoding is accepted; here it equals the entry's own 16.
  icon.SetWidth(16);
  icon.SetHeight(16);
  ASSERT_NE(icon.Handle(), nullptr);
  try {
    // Once a picture exists, any size change throws kCannotChangeIconSize, even for a size the
    // entry also has.
    icon.SetWidth(48);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.message(), kCannotChangeIconSize);
  }
  EXPECT_THROW(icon.SetHeight(48), EInvalidGraphicOperation);
}

TEST_F(IconRead, EmptyIconHasNoPictureAndNoFailure) {
  TIcon icon;
  // An icon never loaded is empty: Handle returns null without throwing, and Width is the standard
  // 32.
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), nullptr);
  EXPECT_EQ(icon.Width(), 32);
}

// ---- Choosing the image ----------------------------------------------------------------

struct EntryFields {
  // The directory bytes of one entry. A width or height byte of 0 stands for 256, as the checks
  // below expand it.
  std::uint8_t width;
  std::uint8_t height;
  // Zero means the colour count is not given; the cases below treat that as more colours than 16
  // or 255.
  std::uint8_t colorCount = 0;
  // The cases treat a reserved byte of 1 as raising a count of 16 to 272, that is 16 + 1 x 256.
  std::uint8_t reserved = 0;
};

struct ChoiceCase {
  const char* name;
  std::vector<EntryFields> entries;
  // Index into entries of the one whose colour must come out.
  std::size_t expected;
  int depth = 32;
  // The display's standard side, which is the target size unless requestedSize is given.
  int standardSize = 32;
  // When non-zero, this is set through SetWidth and SetHeight before decoding and replaces the
  // standard size as the target.
  int requestedSize = 0;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

// No display member: each case builds its own display from its depth and standard size.
class IconChoice : public testing::TestWithParam<ChoiceCase> {};

// Colours every display table holds exactly, one to name each entry.
constexpr Argb kEntryNames[] = {0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080};

TEST_P(IconChoice, DecodesTheExpectedEntry) {
  const ChoiceCase& c = GetParam();
  // A depth of 8 or 4 lowers the colour ceiling: the 4-bit case refuses a count of 17 and keeps
  // the 16.
  ScopedDisplay display{Display{c.depth, 1, c.standardSize, c.standardSize}};
  IcoBuilder builder;
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    const EntryFields& e = c.entries[i];
    // Each entry gets a distinct colour from kEntryNames, so the decoded pixel (0, 0) identifies
    // the chosen entry.
    builder.entry(namedEntry(e.width, e.height, kEntryNames[i], e.colorCount, e.reserved));
  }
  TIcon icon;
  icon.LoadFromBytes(builder.build());
  if (c.requestedSize != 0) {
    icon.SetWidth(c.requestedSize);
    icon.SetHeight(c.requestedSize);
  }
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  const EntryFields& chosen = c.entries[c.expected];
  // A size byte of 0 expands to 256 both in the picture and in the icon's reported size.
  const int width = chosen.width == 0 ? 256 : chosen.width;
  const int height = chosen.height == 0 ? 256 : chosen.height;
  EXPECT_EQ(rgbAt(*picture->color, 0, 0), kEntryNames[c.expected]);
  EXPECT_EQ(icon.Width(), width);
  EXPECT_EQ(icon.Height(), height);
  EXPECT_EQ(picture->width(), width);
  EXPECT_EQ(picture->height(), height);
}

// What the cases show: an exact match wins; 64 against 48 gives the nearer 48; 16 and 48 are
// equally far from 32, and the 16 wins in either order; identical entries give the later one; more
// colours win up to the display's ceiling; entries over the ceiling are never taken, yet the first
// entry is the starting choice even when it is over it; a width and height that differ are weighed
// separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconChoice,
    testing::Values(
        ChoiceCase{"Of16And32And48The32", {{16, 16}, {32, 32}, {48, 48}}, 1},
        ChoiceCase{"48Then16GivesThe16", {{48, 48}, {16, 16}}, 1},
        ChoiceCase{"16Then48GivesThe16", {{16, 16}, {48, 48}}, 0},
        ChoiceCase{"64Then48GivesThe48", {{64, 64}, {48, 48}}, 1},
        ChoiceCase{"IdenticalEntriesGiveTheSecond", {{32, 32}, {32, 32}}, 1},
        ChoiceCase{"IdenticalEntriesBothLargerThanTheTargetGiveTheSecond", {{48, 48}, {48, 48}}, 1},
        ChoiceCase{"UncountedThen16ColoursKeepsTheFirst", {{32, 32, 0}, {32, 32, 16}}, 0},
        ChoiceCase{"16ColoursThenUncountedGivesTheSecond", {{32, 32, 16}, {32, 32, 0}}, 1},
        ChoiceCase{"EightBitDisplayKeeps16ColoursOverUncounted", {{32, 32, 16}, {32, 32, 0}}, 0, 8},
        ChoiceCase{"EightBitDisplayStillDecodesALoneUncountedEntry", {{32, 32, 0}}, 0, 8},
        ChoiceCase{"FirstEntryStartsEvenOverTheCeiling", {{48, 48, 0}, {32, 32, 0}}, 0, 8},
        ChoiceCase{
            "ReservedByteMakes16Count272OverAn8BitCeiling", {{32, 32, 16}, {32, 32, 16, 1}}, 0, 8},
        ChoiceCase{"ReservedByteMakes16Count272Above255", {{32, 32, 16, 1}, {32, 32, 255}}, 0},
        ChoiceCase{"FourBitDisplayCeilingIs16", {{48, 48, 2}, {32, 32, 16}, {32, 32, 17}}, 1, 4},
        ChoiceCase{"SizeByteZeroCountsAs256", {{0, 0}, {48, 48}}, 1},
        ChoiceCase{"NothingBeats256WhenItIsTheTarget", {{0, 0}, {255, 255}}, 0, 32, 256},
        ChoiceCase{"SidesAreJudgedApart", {{32, 16}, {32, 48}, {16, 32}}, 0},
        ChoiceCase{"TargetIsTheDisplaysStandardSize", {{16, 16}, {32, 32}, {48, 48}}, 0, 32, 16},
        ChoiceCase{
            "RequestedSizeWinsOverTheStandardOne", {{16, 16}, {32, 32}, {48, 48}}, 2, 32, 32, 48}),
    [](const testing::TestParamInfo<ChoiceCase>& p) { return std::string(p.param.name); });

// A directory that claims more entries than the file holds: those past its end are
// entries of zeros (256 x 256, colours uncounted), and they are weighed like any other.
TEST(IconChoiceBeyondTheFile, EntriesOfZerosPastTheEndAreWeighed) {
  // An entry with no data after the directory, so every entry after it is zeros.
  auto bareEntry = [](std::uint8_t width, std::uint8_t height, std::uint8_t colorCount = 0) {
    // An entry with no image data, so the builder's bytes end soon after the directory and every
    // entry claimed beyond it reads as zeros.
    IcoEntry e;
    e.width = width;
    e.height = height;
    e.colorCount = colorCount;
    return e;
  };
  struct Case {
    const char* name;
    std::vector<IcoEntry> entries;
    std::int64_t ceiling;
    std::size_t expected;
  };
  // With 65535 entries claimed, index 65534 is the last one. In the last case the ceiling of 16
  // rules out the uncounted zero entries, so the lone 16-colour entry stays chosen.
  const Case cases[] = {
      {"NoEntryInTheFileGivesTheLastClaimed", {}, kUncountedColors, 65534},
      {"A32EntryStaysNearerThanZeros", {namedEntry(32, 32, kEntryNames[0])}, kUncountedColors, 0},
      {"ZerosAsNearAsA256EntryReplaceIt", {bareEntry(0, 0)}, kUncountedColors, 65534},
      {"ZerosOverTheCeilingAreNeverChosen", {bareEntry(0, 0, 16)}, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IcoBuilder builder;
    for (const IcoEntry& e : c.entries) builder.entry(e);
    const std::vector<std::uint8_t> file = builder.count(65535).build();
    // The arguments are the claimed count, a 32 x 32 target and the case's colour ceiling. The
    // result is an index into the claimed directory, so it may name an entry the file does not
    // hold.
    EXPECT_EQ(chooseIconEntry(file, 65535, 32, 32, c.ceiling), c.expected);
  }
}

// ---- Decoding the image data -------------------------------------------------------------

TEST_F(IconRead, AColourCountBelowTheDepthShortensTheTableAndLaterIndexesShowBlack) {
  // An 8-bit image whose header counts 16 colours, with a table of 16: its rows follow
  // those 16 entries, and an index past them is black.
  std::vector<RGBQUAD> table(256, quad(kWhite));
  // In a full table, index 16 would read white; here only the red at 2 and the blue at 15 are
  // kept.
  table[2] = quad(kRed);
  table[15] = quad(kBlue);
  std::vector<std::uint8_t> data =
      DibImage(4, 1, 8).colors(table).pixel(0, 0, 2).pixel(1, 0, 15).pixel(2, 0, 16).build();
  // Byte 32 of the 40-byte header is biClrUsed: it follows size, width, height, planes, bit count,
  // compression, image size and the two resolutions.
  data[32] = 16;  // biClrUsed
  // Drops table entries 16 to 255, so the pixel rows start right after 16 x 4 bytes. Index 16 then
  // lies past the counted table and decodes as black.
  data.erase(data.begin() + 40 + 16 * 4, data.begin() + 40 + 256 * 4);
  IcoEntry entry;
  entry.width = 4;
  entry.height = 1;
  entry.data = data;
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(rgbAt(*picture->color, 0, 0), kRed & 0xFFFFFF);
  EXPECT_EQ(rgbAt(*picture->color, 1, 0), kBlue & 0xFFFFFF);
  EXPECT_EQ(rgbAt(*picture->color, 2, 0), kBlack & 0xFFFFFF);
}

TEST_F(IconRead, EveryBitDepthDecodesItsColoursAndMask) {
  const std::vector<Argb> colors{kRed, kGreen, kBlue, kWhite, kBlack, kYellow, kCyan, kMagenta};
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    DibImage dib(4, 2, bits);
    // A 1-bit table has only two slots, so only the first two colours are used.
    const std::size_t used = bits == 1 ? 2 : colors.size();
    if (bits <= 8) {
      // The table lists the colours backwards, so an index is never its colour's position.
      std::vector<RGBQUAD> table(std::size_t{1} << bits);
      // Colour i sits at slot size - 1 - i. With 4 bits, colour 2 is at slot 13.
      for (std::size_t i = 0; i < used; ++i) table[table.size() - 1 - i] = quad(colors[i]);
      dib.colors(table);
    }
    for (int i = 0; i < 8; ++i) {
      std::size_t which = static_cast<std::size_t>(i) % used;
      std::uint32_t value =
          bits <= 8 ? static_cast<std::uint32_t>((1u << bits) - 1 - which) : colors[which];
      dib.pixel(i % 4, i / 4, value);
    }
    // Two corners are made transparent, so a flipped row order or column order would show in the
    // mask checks.
    dib.transparent(3, 1).transparent(0, 0);
    TIcon icon;
    icon.LoadFromBytes(IcoBuilder().image(dib).build());
    const IconPicture* picture = icon.Handle();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->width(), 4);
    ASSERT_EQ(picture->height(), 2);
    // No depth yields alpha here, 32 included, because every colour's fourth byte is zero.
    EXPECT_TRUE(picture->alpha.empty());
    for (int i = 0; i < 8; ++i) {
      int x = i % 4;
      int y = i / 4;
      EXPECT_EQ(rgbAt(*picture->color, x, y), colors[static_cast<std::size_t>(i) % used])
          << x << "," << y;
      EXPECT_EQ(maskSet(*picture, x, y), (x == 3 && y == 1) || (x == 0 && y == 0)) << x << "," << y;
    }
  }
}

TEST_F(IconRead, EntryLargerThanItsDataIsStretchedPixelByPixel) {
  // 2 x 2 data under a 4 x 4 entry: every source pixel becomes a 2 x 2 block.
  DibImage dib(2, 2, 24);
  dib.pixel(0, 0, kRed)
      .pixel(1, 0, kGreen)
      .pixel(0, 1, kBlue)
      .pixel(1, 1, kWhite)
      .transparent(1, 0);
  IcoEntry entry;
  entry.width = 4;
  entry.height = 4;
  // The data keeps its 2 x 2 size while the entry claims 4 x 4; source pixel (x, y) maps to (x /
  // 2, y / 2).
  entry.data = dib.build();
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->width(), 4);
  const Argb source[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(rgbAt(*picture->color, x, y), source[y / 2][x / 2]) << x << "," << y;
      // The one transparent source pixel (1, 0) covers the top-right 2 x 2 block.
      EXPECT_EQ(maskSet(*picture, x, y), x >= 2 && y < 2) << x << "," << y;
    }
  }
}

TEST_F(IconRead, DataPastTheEndOfTheFileReadsAsZeros) {
  // 8 bits, 4 x 4, every pixel index 1 (red) and every mask bit set; the file ends after
  // the two bottom XOR rows. The missing rows are index 0 (green), the missing mask clear.
  DibImage dib(4, 4, 8);
  // The table holds green at 0 and red at 1; every pixel is filled with index 1.
  dib.colors({quad(kGreen), quad(kRed)}).fill(1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) dib.transparent(x, y);
  }
  std::vector<std::uint8_t> data = dib.build();
  IcoEntry entry;
  entry.width = 4;
  entry.height = 4;
  // The entry claims the full length before the data is cut, so the directory promises more bytes
  // than the file holds.
  entry.bytesInRes = static_cast<std::uint32_t>(data.size());
  // Keeps the 40-byte header, a 256-entry table and two 4-byte rows. Rows are stored bottom-up, so
  // the kept rows are y = 2 and 3 (red); the top two read as zeros, which is index 0 (green), and
  // no mask bit is set.
  data.resize(40 + 256 * 4 + 2 * 4);
  entry.data = data;
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(rgbAt(*picture->color, x, y), y < 2 ? kGreen : kRed) << x << "," << y;
      EXPECT_FALSE(maskSet(*picture, x, y)) << x << "," << y;
    }
  }
}

// A 32-bit image cut off by the end of its file: the pixels the file holds keep their
// alpha, and those it does not are opaque black, as at every other depth.
TEST_F(IconRead, ThirtyTwoBitsCutShortAreOpaqueBlackWhereTheFileEnds) {
  // Alpha byte 0xC8, that is 200, over magenta.
  constexpr Argb kHalfMagenta = 0xC8FF00FF;
  DibImage dib(4, 4, 32);
  dib.fill(kHalfMagenta);
  std::vector<std::uint8_t> data = dib.build();
  IcoEntry entry;
  entry.width = 4;
  entry.height = 4;
  entry.bytesInRes = static_cast<std::uint32_t>(data.size());
  // The two bottom rows, then the blue and green bytes of the third row's first pixel.
  data.resize(40 + 2 * 16 + 2);
  entry.data = data;
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->alpha.size(), 16u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const std::uint8_t alpha = picture->alpha[static_cast<std::size_t>(y * 4 + x)];
      if (y >= 2) {
        EXPECT_EQ(rgbAt(*picture->color, x, y), kMagenta);
        EXPECT_EQ(alpha, 200);
      } else {
        // The cut pixel has its blue; its green byte, held, is zero.
        EXPECT_EQ(rgbAt(*picture->color, x, y), x == 0 && y == 1 ? kBlue : kBlack);
        // Pixels whose alpha byte lies past the end are opaque, not transparent, even the one cut
        // partway.
        EXPECT_EQ(alpha, 255);
      }
      // The file has no mask rows at all, so no bit is set anywhere.
      EXPECT_FALSE(maskSet(*picture, x, y));
    }
  }
}

// Whatever size the image data has, the entry's size is what is made, and each of its
// pixels is the one the whole image stretched to that size would show there: the same
// image decoded at its own size is the reference.
TEST_F(IconRead, ImageOfAnotherSizeShowsThePixelsAWholeStretchWould) {
  struct Sizes {
    int ownWidth, ownHeight, width, height;
  };
  // Bitmap data at every depth (bits 0: a PNG stream), with and without alpha, and PNG
  // streams whole and interlaced, whose rows are complete only after the last pass.
  struct Source {
    const char* name;
    int bits;
    bool alpha = false;
    bool interlaced = false;
  };
  const Source sources[] = {{"1 bit", 1},
                            {"4 bits", 4},
                            {"8 bits", 8},
                            {"16 bits", 16},
                            {"24 bits", 24},
                            {"32 bits", 32},
                            {"32 bits, alpha", 32, true},
                            {"PNG", 0, true},
                            {"interlaced PNG", 0, true, true}};
  for (Sizes sizes :
       {Sizes{5, 3, 2, 2}, Sizes{7, 5, 3, 9}, Sizes{33, 2, 8, 1}, Sizes{19, 17, 6, 5}}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(testing::Message() << sizes.ownWidth << "x" << sizes.ownHeight << " -> "
                                      << sizes.width << "x" << sizes.height << ", " << source.name);
      const int bits = source.bits;
      // A PNG source is built from the same pixels the 32-bit image would use.
      DibImage dib(sizes.ownWidth, sizes.ownHeight, bits == 0 ? 32 : bits);
      if (bits != 0 && bits <= 8) {
        std::vector<RGBQUAD> table;
        for (int i = 0; i < (1 << bits); ++i) {
          // Green is the index itself, so every one of the 256 entries is distinct, even though i
          // * 37 wraps in the blue byte.
          table.push_back(RGBQUAD{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i),
                                  static_cast<std::uint8_t>(255 - i), 0});
        }
        dib.colors(table);
      }
      std::vector<Argb> pixels;
      for (int y = 0; y < sizes.ownHeight; ++y) {
        for (int x = 0; x < sizes.ownWidth; ++x) {
          const int n = y * sizes.ownWidth + x;
          std::uint32_t value =
              bits != 0 && bits <= 8
                  ? static_cast<std::uint32_t>(n % (1 << bits))
                  : makeArgb(static_cast<std::uint8_t>(n * 8), static_cast<std::uint8_t>(y * 40),
                             static_cast<std::uint8_t>(x * 30));
          // Alpha n * 7 mod 256 replaces the top byte only when the source is meant to carry
          // alpha; otherwise that byte must stay zero for alpha to be absent.
          if (source.alpha) value = (value & 0xFFFFFF) | (Argb(n * 7 % 256) << 24);
          dib.pixel(x, y, value);
          pixels.push_back(value);
          // Every third pixel along the pattern x + 2y is transparent, so the mask varies across
          // both rows and columns.
          if ((x + 2 * y) % 3 == 0) dib.transparent(x, y);
        }
      }
      const std::vector<std::uint8_t> data =
          bits == 0 ? test::pngStream(sizes.ownWidth, sizes.ownHeight, pixels, source.interlaced)
                    : dib.build();
      // Decodes the same data under an entry claiming width x height. The picture is cloned
      // because the TIcon owning it dies when the lambda returns.
      auto decode = [&](int width, int height) {
        IcoEntry entry;
        entry.width = static_cast<std::uint8_t>(width);
        entry.height = static_cast<std::uint8_t>(height);
        entry.data = data;
        TIcon icon;
        icon.LoadFromBytes(IcoBuilder().entry(entry).build());
        return icon.Handle()->clone();
      };
      // The image decoded at its own size is the reference that each sampled pixel is checked
      // against.
      std::unique_ptr<IconPicture> whole = decode(sizes.ownWidth, sizes.ownHeight);
      std::unique_ptr<IconPicture> sampled = decode(sizes.width, sizes.height);
      ASSERT_EQ(sampled->width(), sizes.width);
      ASSERT_EQ(sampled->height(), sizes.height);
      ASSERT_EQ(sampled->alpha.empty(), whole->alpha.empty());
      // Alpha comes out exactly when the source sets it, at the entry's own size and at the other
      // size alike.
      ASSERT_EQ(whole->alpha.empty(), !source.alpha);
      // An interlaced PNG is complete only after its last pass, so the reference is first checked
      // against the known pixels.
      if (bits == 0) {
        // The reference itself must be the picture the stream holds, every pass of it.
        for (int y = 0; y < sizes.ownHeight; ++y) {
          for (int x = 0; x < sizes.ownWidth; ++x) {
            const Argb p = pixels[static_cast<std::size_t>(y * sizes.ownWidth + x)];
            EXPECT_EQ(rgbAt(*whole->color, x, y), p & 0xFFFFFF) << x << "," << y;
            EXPECT_EQ(whole->alpha[static_cast<std::size_t>(y * sizes.ownWidth + x)], p >> 24);
          }
        }
      }
      for (int y = 0; y < sizes.height; ++y) {
        for (int x = 0; x < sizes.width; ++x) {
          // Nearest pixel by integer division: going from 7 x 5 to 3 x 9, x = 2 maps to 2 * 7 / 3
          // = 4 and y = 8 maps to 8 * 5 / 9 = 4.
          const int ox = x * sizes.ownWidth / sizes.width;
          const int oy = y * sizes.ownHeight / sizes.height;
          EXPECT_EQ(getPixel(*sampled->color, x, y), getPixel(*whole->color, ox, oy))
              << x << "," << y;
          EXPECT_EQ(maskSet(*sampled, x, y), maskSet(*whole, ox, oy)) << x << "," << y;
          if (!whole->alpha.empty()) {
            EXPECT_EQ(sampled->alpha[static_cast<std::size_t>(y * sizes.width + x)],
                      whole->alpha[static_cast<std::size_t>(oy * sizes.ownWidth + ox)])
                << x << "," << y;
          }
        }
      }
    }
  }
}

// A 62-byte file whose header claims a picture of 256 MiB: only the entry's 16 x 16 is
// ever made, so it decodes under a storage cap of 64 KiB, black and opaque where the file
// has no bytes.
TEST_F(IconRead, ClaimOfAHugeImageCostsOnlyItsEntrysSize) {
  IcoEntry entry;
  entry.width = 16;
  entry.height = 16;
  // The entry claims 0x7FFFFFFF bytes while the file holds only the 40-byte header.
  entry.bytesInRes = 0x7FFFFFFF;
  // The header gives width 8192 and height 2 x 8192, because an icon's height field counts colour
  // and mask rows together. At 32 bits that is 8192 x 8192 x 4 = 268435456 bytes.
  entry.data = test::ByteBuilder()
                   .u32(40)
                   .i32(8192)
                   .i32(2 * 8192)
                   .u16(1)
                   .u16(32)
                   .u32(BI_RGB)
                   .zeros(20)
                   .build();
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  // The cap is set after loading and before Handle, so it governs only the decode. Decoding fits
  // in 64 KiB because only the entry's 16 x 16 is made.
  StorageCap cap(64 << 10);
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 16);
  EXPECT_EQ(picture->height(), 16);
  // The missing pixel bytes are all zero, so no alpha is found; the cut-off pixels are opaque
  // black with clear mask bits.
  EXPECT_TRUE(picture->alpha.empty());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(rgbAt(*picture->color, x, y), kBlack);
      EXPECT_FALSE(maskSet(*picture, x, y));
    }
  }
}

TEST_F(IconRead, LongerHeadersPutTheColourTableAfterThem) {
  // 108 and 124 are the sizes of the version 4 and version 5 bitmap headers. The table must be
  // found after whichever header is given, not at byte 40.
  for (std::uint32_t size : {108u, 124u}) {
    DibImage dib(2, 1, 4);
    // Index 1 is yellow and index 0 is blue, so a table read from the wrong offset would show
    // other colours.
    dib.headerSize(size).colors({quad(kBlue), quad(kYellow)}).pixel(0, 0, 1).pixel(1, 0, 0);
    TIcon icon;
    icon.LoadFromBytes(IcoBuilder().image(dib).build());
    const IconPicture* picture = icon.Handle();
    ASSERT_NE(picture, nullptr) << size;
    EXPECT_EQ(rgbAt(*picture->color, 0, 0), kYellow) << size;
    EXPECT_EQ(rgbAt(*picture->color, 1, 0), kBlue) << size;
  }
}

TEST_F(IconRead, AlphaDecidesTransparencyWhereAnyFourthByteIsSet) {
  // The AND mask says the opposite of the alpha everywhere; the alpha wins.
  DibImage dib(4, 1, 32);
  // Values on both sides of 128, the threshold at which a pixel counts as opaque.
  const std::uint8_t alpha[4] = {0, 127, 128, 255};
  for (int x = 0; x < 4; ++x) {
    dib.pixel(x, 0, (Argb{alpha[x]} << 24) | kCyan);
    // The mask bit is set where alpha is at least 128, so the mask contradicts the alpha at every
    // pixel.
    if (alpha[x] >= 128) dib.transparent(x, 0);
  }
  IcoEntry entry;
  // The entry is 8 x 2 over 4 x 1 data, so destination x takes source x / 2 in every row.
  entry.width = 8;  // stretched twice over, the alpha with the colour
  entry.height = 2;
  entry.data = dib.build();
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->alpha.size(), 16u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(picture->alpha[static_cast<std::size_t>(y * 8 + x)], alpha[x / 2]) << x;
      // With alpha present, a pixel counts as transparent exactly when its alpha is below 128,
      // whatever the mask says.
      EXPECT_EQ(maskSet(*picture, x, y), alpha[x / 2] < 128) << x;
      EXPECT_EQ(rgbAt(*picture->color, x, y), kCyan);
    }
  }
}

TEST_F(IconRead, ThirtyTwoBitsWithoutAlphaUseTheirMask) {
  DibImage dib(2, 2, 32);
  // All fourth bytes are zero, so no alpha is found and the mask decides transparency.
  dib.fill(kMagenta).transparent(1, 1);
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().image(dib).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->alpha.empty());
  EXPECT_TRUE(maskSet(*picture, 1, 1));
  EXPECT_FALSE(maskSet(*picture, 0, 1));
  EXPECT_EQ(rgbAt(*picture->color, 1, 1), kMagenta);
}

TEST_F(IconRead, ImagesWhoseDataLeavesOutTheMaskAreReadWithoutOne) {
  // What icon makers that rely on alpha write: the 32-bit image's alpha and no mask rows.
  DibImage withAlpha(2, 1, 32);
  withAlpha.pixel(0, 0, 0xFF000000 | kCyan).pixel(1, 0, kCyan);
  IcoEntry alphaOnly;
  alphaOnly.width = 2;
  alphaOnly.height = 1;
  alphaOnly.data = withAlpha.build();
  // The mask row of a 2-pixel image is 1 byte padded to 4, so removing 4 bytes drops the whole
  // mask.
  alphaOnly.data.resize(alphaOnly.data.size() - 4);
  TIcon alphaIcon;
  alphaIcon.LoadFromBytes(IcoBuilder().entry(alphaOnly).build());
  const IconPicture* alphaPicture = alphaIcon.Handle();
  ASSERT_NE(alphaPicture, nullptr);
  // Pixel 0 has alpha 0xFF and shows; pixel 1 has alpha 0 and is transparent.
  EXPECT_FALSE(maskSet(*alphaPicture, 0, 0));
  EXPECT_TRUE(maskSet(*alphaPicture, 1, 0));
  EXPECT_EQ(rgbAt(*alphaPicture->color, 0, 0), kCyan);

  // A 24-bit image whose mask is cut inside its one row: the part that is there says pixel 1
  // is transparent, yet no part of a mask is read, as Windows reads none.
  DibImage opaque(2, 1, 24);
  opaque.fill(kMagenta).transparent(1, 0);
  IcoEntry cut;
  cut.width = 2;
  cut.height = 1;
  cut.data = opaque.build();
  // The 4-byte mask row loses 3 bytes, keeping the one byte that holds both pixels' bits.
  cut.data.resize(cut.data.size() - 3);
  TIcon cutIcon;
  cutIcon.LoadFromBytes(IcoBuilder().entry(cut).build());
  const IconPicture* cutPicture = cutIcon.Handle();
  ASSERT_NE(cutPicture, nullptr);
  EXPECT_TRUE(cutPicture->alpha.empty());
  // Neither pixel is transparent: a mask cut short is ignored entirely, not read as far as it
  // goes.
  EXPECT_FALSE(maskSet(*cutPicture, 0, 0));
  EXPECT_FALSE(maskSet(*cutPicture, 1, 0));
  EXPECT_EQ(rgbAt(*cutPicture->color, 1, 0), kMagenta);
}

TEST_F(IconRead, PngEntriesDecodeWithTheirAlpha) {
  // 3 x 2, stretched onto a 6 x 2 entry.
  const std::vector<Argb> pixels{0xFFFF0000, 0x00123456, 0xC800FF00,
                                 0x7F0000FF, 0x80FFFFFF, 0xFF000000};
  IcoEntry entry;
  entry.width = 6;
  entry.height = 2;
  entry.data = test::pngStream(3, 2, pixels);
  TIcon icon;
  icon.LoadFromBytes(IcoBuilder().entry(entry).build());
  const IconPicture* picture = icon.Handle();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->width(), 6);
  ASSERT_EQ(picture->alpha.size(), 12u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Each source pixel covers two columns: x / 2.
      Argb p = pixels[static_cast<std::size_t>(y * 3 + x / 2)];
      auto a = static_cast<std::uint8_t>(p >> 24);
      EXPECT_EQ(picture->alpha[static_cast<std::size_t>(y * 6 + x)], a);
      // At 0x80 (128) a pixel is opaque; at 0x7F (127) and 0x00 it is transparent.
      EXPECT_EQ(maskSet(*picture, x, y), a < 128);
      EXPECT_EQ(rgbAt(*picture->color, x, y), p & 0xFFFFFF);
    }
  }

  // A wholly opaque PNG has no partial transparency to keep.
  TIcon opaque;
  opaque.LoadFromBytes(
      IcoBuilder()
          .entry(
              IcoEntry{2, 1, 0, 0, 1, 32, test::pngStream(2, 1, {0xFF102030, 0xFF405060}), {}, {}})
          .build());
  ASSERT_NE(opaque.Handle(), nullptr);
  // When every alpha is 255, alpha is left empty, as for bitmap data without it.
  EXPECT_TRUE(opaque.Handle()->alpha.empty());
  EXPECT_FALSE(maskSet(*opaque.Handle(), 0, 0));
  EXPECT_EQ(rgbAt(*opaque.Handle()->color, 1, 0), 0x405060u);
}

TEST_F(IconRead, LoneImageOf256OpensAtItsFullSize) {
  for (bool png : {false, true}) {
    IcoEntry entry;
    // Size bytes of 0 stand for 256 on both sides.
    entry.width = 0;
    entry.height = 0;
    entry.data = png ? test::pngStream(256, 256, std::vector<Argb>(256 * 256, 0xFF00FF00))
                     : DibImage(256, 256, 4).colors({quad(kGreen)}).build();
    TIcon icon;
    icon.LoadFromBytes(IcoBuilder().entry(entry).build());
    const IconPicture* picture = icon.Handle();
    ASSERT_NE(picture, nullptr) << png;
    EXPECT_EQ(picture->width(), 256);
    EXPECT_EQ(picture->height(), 256);
    EXPECT_EQ(icon.Width(), 256);
    EXPECT_EQ(icon.Height(), 256);
    // The far corner shows that all 256 rows and columns were decoded.
    EXPECT_EQ(rgbAt(*picture->color, 255, 255), kGreen);
  }
}

// ---- Refusals ------------------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class IconRefusal : public testing::TestWithParam<RefusalCase> {
 protected:
  ScopedDisplay display_{Display{}};
};

TEST_P(IconRefusal, ReadsButFailsAtTheFirstRequestForThePicture) {
  TIcon icon;
  icon.LoadFromBytes(GetParam().bytes);
  // Asked twice, the refusal comes again each time: a failure is not kept as a picture, and the
  // size stays at the standard 32.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      icon.Handle();
      FAIL() << "decoded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.message(), kIconImageNotValid);
    }
    EXPECT_EQ(icon.image().picture, nullptr);
    EXPECT_EQ(icon.Width(), 32);
  }
}

// A 2 x 2 entry over the given data, so each refusal comes from the data or the directory fields
// under test.
IcoEntry entryOver(std::vector<std::uint8_t> data) {
  IcoEntry e;
  e.width = 2;
  e.height = 2;
  e.data = std::move(data);
  return e;
}

std::vector<std::uint8_t> withEntry(IcoEntry e) { return IcoBuilder().entry(std::move(e)).build(); }

std::vector<RefusalCase> refusalCases() {
  // A valid 2 x 2, 24-bit image of 64 bytes: a 40-byte header, two colour rows of 8 bytes and two
  // mask rows of 4.
  const std::vector<std::uint8_t> good = DibImage(2, 2, 24).build();
  std::vector<RefusalCase> cases;
  // An icon header with no entries is refused at decoding, unlike type zero with no entries, which
  // gives the stock icon.
  cases.push_back({"NoEntries", IcoBuilder().build()});
  // One entry claimed, but the file ends before its 16 directory bytes.
  cases.push_back({"DirectoryCutShort", IcoBuilder().count(1).build()});
  auto sized = [&](std::uint32_t bytesInRes) {
    IcoEntry e = entryOver(good);
    e.bytesInRes = bytesInRes;
    return withEntry(e);
  };
  // Entry lengths of 0, 2^31 and every bit set are each refused.
  cases.push_back({"NoImageBytes", sized(0)});
  cases.push_back({"ImageBytesOf2To31", sized(0x80000000u)});
  cases.push_back({"ImageBytesOfAll32Bits", sized(0xFFFFFFFFu)});
  // The colour rows cut short; a mask cut short is read as none (below).
  cases.push_back({"DataShorterThanTheColourRows",
                   sized(static_cast<std::uint32_t>(good.size() - 2 * 4 - 1))});
  cases.push_back(
      {"NegativeHeight", withEntry(entryOver(DibImage(2, 2, 24).heightField(-4).build()))});
  cases.push_back(
      {"HeightOfOneRow", withEntry(entryOver(DibImage(2, 2, 24).heightField(1).build()))});
  // A width of zero is refused even though the entry claims 2 x 2.
  cases.push_back({"ZeroWidth", withEntry(entryOver(DibImage(0, 2, 24).build()))});
  // Compressed or bit-field data, 48 bits per pixel and 0 bits per pixel are each refused.
  cases.push_back(
      {"RunLengthData", withEntry(entryOver(DibImage(2, 2, 8).compression(BI_RLE8).build()))});
  cases.push_back(
      {"BitFields", withEntry(entryOver(DibImage(2, 2, 32).compression(BI_BITFIELDS).build()))});
  cases.push_back(
      {"FortyEightBits", withEntry(entryOver(DibImage(2, 2, 24).bitCount(48).build()))});
  cases.push_back({"NoBits", withEntry(entryOver(DibImage(2, 2, 24).bitCount(0).build()))});
  std::vector<std::uint8_t> longHeader = good;
  // Byte 3 is the top byte of the little-endian header-size field.
  longHeader[3] = 0xFF;  // biSize 0xFF000028: the table would begin far past the data
  cases.push_back({"HeaderLongerThanTheData", withEntry(entryOver(longHeader))});
  IcoEntry pastTheFile = entryOver(good);
  // The entry's data begins at offset 1000, past the file's last byte.
  pastTheFile.imageOffset = 1000;
  cases.push_back({"DataWhollyPastTheFile", withEntry(pastTheFile)});
  std::vector<std::uint8_t> png = test::pngStream(2, 2, std::vector<Argb>(4, 0xFFFFFFFF));
  std::vector<std::uint8_t> cutPng(png.begin(), png.begin() + 40);
  IcoEntry cut = entryOver(cutPng);
  // The entry's length matches the cut stream, so only the PNG data itself is short.
  cut.bytesInRes = static_cast<std::uint32_t>(cutPng.size());
  cases.push_back({"PngCutShort", withEntry(cut)});
  std::vector<std::uint8_t> damagedPng = png;
  damagedPng[png.size() - 20] ^= 0x55;  // inside the pixel data: its checksum no longer holds
  cases.push_back({"PngDamaged", withEntry(entryOver(damagedPng))});
  // A short stream that claims 64 MiB of pixels, within the limits.
  cases.push_back({"PngClaimingFarMoreThanItHolds",
                   withEntry(entryOver(test::pngClaimingSize(png, 4096, 4096)))});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, IconRefusal, testing::ValuesIn(refusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(IconRead, StorageThePlatformCannotMakeFailsAndTheNextRequestTriesAgain) {
  TIcon icon;
  // 64 x 64 is 4096 pixels, more than 1024 bytes can hold at a byte or more per pixel.
  icon.LoadFromBytes(IcoBuilder().image(DibImage(64, 64, 24)).build());
  {
    StorageCap cap(1024);
    try {
      icon.Handle();
      FAIL() << "decoded";
    } catch (const EOutOfResources& e) {
      // The failure carries the system's text for ENOMEM.
      EXPECT_EQ(e.message(), systemErrorText(ENOMEM));
    }
    // The failed decode leaves no picture and the size at the standard 32.
    EXPECT_EQ(icon.image().picture, nullptr);
    EXPECT_EQ(icon.Width(), 32);
  }
  // The cap is restored when its block ends, and the next request decodes: the failure was not
  // remembered.
  ASSERT_NE(icon.Handle(), nullptr);
  EXPECT_EQ(icon.Width(), 64);
}

// A picture over our limits is refused with its size and the limit, apart from "not
// valid"; a bitmap image in an icon, a PNG image in an icon and a bitmap file over the
// pixel cap fail alike, and a PNG image over the side cap the same way.
TEST_F(IconRead, ImagesOverTheLimitsFailWithTheirSizeAndTheLimit) {
  // A limit of 100 pixels: 10 x 10 sits exactly at it and 11 x 10 = 110 is over.
  limits::ScopedMaxPixels cap(100);
  const std::vector<std::uint8_t> png = test::pngStream(2, 2, std::vector<Argb>(4, 0xFFFFFFFF));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> icon;
    std::string expected;
  };
  const Case cases[] = {
      {"BitmapImageAtTheCap", withEntry(entryOver(DibImage(10, 10, 8).build())), ""},
      {"BitmapImageOverTheCap", withEntry(entryOver(DibImage(11, 10, 8).build())),
       "Image of 11 x 10 pixels is over the limit of 100 pixels"},
      {"PngImageAtTheCap", withEntry(entryOver(test::pngStream(10, 10, std::vector<Argb>(100)))),
       ""},
      {"PngImageOverTheCap", withEntry(entryOver(test::pngClaimingSize(png, 11, 10))),
       "Image of 11 x 10 pixels is over the limit of 100 pixels"},
      {"PngImageOverTheSideCap", withEntry(entryOver(test::pngClaimingSize(png, 4097, 1))),
       "Image of 4097 x 1 pixels is over the limit of 4096 pixels a side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIcon icon;
    icon.LoadFromBytes(c.icon);
    try {
      // An empty expected text means the case must decode. A case meant to fail that decodes
      // anyway trips the next check; a case meant to pass that throws meets an empty expected
      // message.
      ASSERT_NE(icon.Handle(), nullptr);
      EXPECT_EQ(c.expected, "");
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.message(), c.expected);
    }
  }
  TBitmap bitmap;
  // A plain bitmap file of 11 x 10, read under the same cap, must fail with the same text as the
  // icon images.
  MemoryStream stream(test::BmpBuilder().width(11).height(10).bits(24).build());
  try {
    bitmap.LoadFromStream(stream);
    FAIL() << "read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.message(), "Image of 11 x 10 pixels is over the limit of 100 pixels");
  }
}

}  // namespace
}  // namespace tarvello
