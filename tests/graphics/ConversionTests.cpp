// Pixel layouts read, written and copied with known pixels: every bitmap-file layout, the
// device layouts at each display depth, and the nearest-colour rule of indexed targets.
#include <gtest/gtest.h>

#include <cstring>

#include "support/GraphicsTestUtil.h"
#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {
namespace {

using test::fieldsHeader;
using test::header;
using test::quad;

constexpr Argb kBlack = makeArgb(0, 0, 0);
constexpr Argb kWhite = makeArgb(255, 255, 255);
constexpr Argb kRed = makeArgb(255, 0, 0);
constexpr Argb kLime = makeArgb(0, 255, 0);
constexpr Argb kBlue = makeArgb(0, 0, 255);
constexpr Argb kYellow = makeArgb(255, 255, 0);

// A 2 x 2 picture: its layout, the storage bytes (in storage row order, rows padded to
// 32 bits) and the colours they mean, top row first.
struct LayoutCase {
  const char* name;
  BITMAPINFO info;
  std::vector<std::uint8_t> bytes;
  std::vector<Argb> colors;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

std::vector<LayoutCase> layoutCases() {
  return {
      {"Mono_BottomUp",
       header(2, 2, 1, {quad(0, 0, 0), quad(255, 255, 255)}),
       {0x80, 0, 0, 0, 0x40, 0, 0, 0},
       {kBlack, kWhite, kWhite, kBlack}},
      // A two-colour table other than black and white, stored top row first.
      {"BlueYellow_TopDown",
       header(2, -2, 1, {quad(0, 0, 255), quad(255, 255, 0)}),
       {0x80, 0, 0, 0, 0x40, 0, 0, 0},
       {kYellow, kBlue, kBlue, kYellow}},
      {"Indexed4_BottomUp",
       header(2, 2, 4, displayColorTable(4)),
       {0xEF, 0, 0, 0, 0x17, 0, 0, 0},
       {makeArgb(128, 0, 0), makeArgb(192, 192, 192), makeArgb(0, 255, 255), kWhite}},
      {"Indexed8_TopDown",
       header(2, -2, 8, {quad(10, 20, 30), quad(200, 100, 50), quad(0, 0, 255)}),
       {2, 0, 0, 0, 1, 2, 0, 0},
       {kBlue, makeArgb(10, 20, 30), makeArgb(200, 100, 50), kBlue}},
      // Five bits a channel; 16 of 31 scales to 132.
      {"Rgb555_BottomUp",
       header(2, 2, 16),
       {0xE0, 0x03, 0x1F, 0x00, 0x00, 0x7C, 0x10, 0x42},
       {kRed, makeArgb(132, 132, 132), kLime, kBlue}},
      // Six bits of green; 32 of 63 scales to 130.
      {"Fields565_TopDown",
       fieldsHeader(2, -2, 16, 0xF800, 0x07E0, 0x001F),
       {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0xFF, 0xFF},
       {kRed, kLime, makeArgb(132, 130, 132), kWhite}},
      {"Bgr24_BottomUp",
       header(2, 2, 24),
       {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 3, 2, 1, 0, 0x80, 0xFA, 0, 0},
       {makeArgb(1, 2, 3), makeArgb(250, 128, 0), kBlack, kWhite}},
      {"Bgr24_TopDown",
       header(2, -2, 24),
       {3, 2, 1, 0, 0x80, 0xFA, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0},
       {makeArgb(1, 2, 3), makeArgb(250, 128, 0), kBlack, kWhite}},
      {"Bgrx32_BottomUp",
       header(2, 2, 32),
       {7, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 2, 1, 0xFF, 0, 0x80, 0xFA, 0xFF},
       {makeArgb(1, 2, 3), makeArgb(250, 128, 0), makeArgb(9, 8, 7), kWhite}},
      // Ten bits a channel; 514 of 1023 scales to 128, and 128 back to 514.
      {"Fields101010_BottomUp",
       fieldsHeader(2, 2, 32, 0x3FF00000, 0x000FFC00, 0x000003FF),
       {0x00, 0xFC, 0x0F, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0xF0, 0x3F, 0x02, 0x0A, 0x28, 0x20},
       {kRed, makeArgb(128, 128, 128), kLime, kBlack}},
      // Red in the lowest byte: the masks, not the byte order, decide.
      {"FieldsSwapped_TopDown",
       fieldsHeader(2, -2, 32, 0x000000FF, 0x0000FF00, 0x00FF0000),
       {1, 2, 3, 0, 0xFA, 0x80, 0, 0, 9, 8, 7, 0, 0xFF, 0xFF, 0xFF, 0},
       {makeArgb(1, 2, 3), makeArgb(250, 128, 0), makeArgb(9, 8, 7), kWhite}},
  };
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {
 protected:
  std::unique_ptr<Surface> make() const { return CreateDIBSection(GetParam().info); }
  std::unique_ptr<Surface> makeFilled() const {
    auto surface = make();
    EXPECT_EQ(surface->byteSize(), GetParam().bytes.size());
    std::memcpy(surface->bits(), GetParam().bytes.data(), GetParam().bytes.size());
    return surface;
  }
};

TEST_P(LayoutTest, ReadsKnownColors) {
  auto surface = makeFilled();
  EXPECT_EQ(test::pixelsOf(*surface), GetParam().colors);
}

TEST_P(LayoutTest, WritesKnownBytes) {
  auto surface = make();
  test::fill(*surface, GetParam().colors);
  EXPECT_EQ(test::bytesOf(*surface), GetParam().bytes);
}

// Through the 32-bit device layout and back again: the direct loops into 32 bits one way,
// the general conversion the other.
TEST_P(LayoutTest, CopiesThroughTheDeviceLayout) {
  ScopedDisplay display(Display{});
  auto source = makeFilled();
  auto device = CreateCompatibleBitmap(2, 2);
  BitBlt(*device, 0, 0, 2, 2, *source, 0, 0, SRCCOPY);
  EXPECT_EQ(test::pixelsOf(*device), GetParam().colors);

  auto back = make();
  BitBlt(*back, 0, 0, 2, 2, *device, 0, 0, SRCCOPY);
  EXPECT_EQ(test::bytesOf(*back), GetParam().bytes);
}

TEST_P(LayoutTest, CopiesUnchangedIntoTheSameLayout) {
  auto source = makeFilled();
  auto copy = make();
  BitBlt(*copy, 0, 0, 2, 2, *source, 0, 0, SRCCOPY);
  EXPECT_EQ(test::bytesOf(*copy), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutTest, testing::ValuesIn(layoutCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The fourth byte of a 32-bit BI_RGB pixel carries no colour: a file may leave it 0, and
// every copy into that layout makes it 255.
TEST(Bgrx32, FourthByteIsIgnoredOnReadAndSetOnCopy) {
  auto source = CreateDIBSection(header(2, 1, 32));
  const std::uint8_t bytes[] = {1, 2, 3, 0, 4, 5, 6, 0x7F};
  std::memcpy(source->bits(), bytes, sizeof bytes);
  EXPECT_EQ(getPixel(*source, 0, 0), makeArgb(3, 2, 1));
  EXPECT_EQ(getPixel(*source, 1, 0), makeArgb(6, 5, 4));

  auto target = CreateDIBSection(header(2, 1, 32));
  BitBlt(*target, 0, 0, 2, 1, *source, 0, 0, SRCCOPY);
  EXPECT_EQ(test::bytesOf(*target), (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

// The direct loops into 32 bits (whole groups of pixels, lookups) give the same colours as
// the general conversion through 0xAARRGGBB into 24 bits, at odd offsets and widths.
TEST(DirectLoops, AgreeWithTheGeneralConversion) {
  std::vector<BITMAPINFO> layouts{header(11, 2, 24),
                                  header(11, 2, 32),
                                  header(11, 2, 16),
                                  fieldsHeader(11, 2, 16, 0xF800, 0x07E0, 0x001F),
                                  header(11, 2, 8, displayColorTable(8)),
                                  header(11, 2, 4, displayColorTable(4)),
                                  header(11, 2, 1, {quad(0, 0, 255), quad(255, 255, 0)})};
  for (const BITMAPINFO& info : layouts) {
    SCOPED_TRACE(info.bmiHeader.biBitCount);
    auto source = CreateDIBSection(info);
    for (std::size_t i = 0; i < source->byteSize(); ++i) {
      source->bits()[i] = static_cast<std::uint8_t>(i * 73 + 11);
    }
    auto direct = CreateDIBSection(header(11, 2, 32));
    auto general = CreateDIBSection(header(11, 2, 24));
    BitBlt(*direct, 2, 0, 9, 2, *source, 1, 0, SRCCOPY);
    BitBlt(*general, 2, 0, 9, 2, *source, 1, 0, SRCCOPY);
    EXPECT_EQ(test::pixelsOf(*direct), test::pixelsOf(*general));
    EXPECT_NE(getPixel(*direct, 7, 1), makeArgb(0, 0, 0));
  }
}

// Indexes that the table does not reach read as black, without reading past the table.
TEST(IndexedStorage, IndexesPastTheTableReadBlack) {
  auto surface = CreateDIBSection(header(3, 1, 8, {quad(255, 255, 255), quad(255, 0, 0)}));
  const std::uint8_t bytes[] = {1, 2, 255};
  std::memcpy(surface->bits(), bytes, sizeof bytes);
  EXPECT_EQ(test::pixelsOf(*surface), (std::vector<Argb>{kRed, kBlack, kBlack}));
}

// Device storage at each display depth: its layout, its table, and what known colours
// become in it (at 1 bit each colour goes to the nearer of black and white).
struct DepthCase {
  int depth;
  std::size_t tableSize;
  std::vector<Argb> expected;
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << "depth " << c.depth; }

class DeviceDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(DeviceDepthTest, HoldsColorsInTheDisplayLayout) {
  const DepthCase& c = GetParam();
  Display display;
  display.bitsPerPixel = c.depth;
  ScopedDisplay scoped(display);

  auto dc = GetDC();
  EXPECT_EQ(GetDeviceCaps(*dc, BITSPIXEL) * GetDeviceCaps(*dc, PLANES), c.depth);
  auto device = CreateCompatibleBitmap(6, 1);
  EXPECT_EQ(device->kind(), SurfaceKind::Device);
  EXPECT_EQ(device->bitsPerPixel(), c.depth);
  EXPECT_FALSE(device->topDown());
  EXPECT_EQ(GetDIBColorTable(*device).size(), c.tableSize);

  auto source = CreateDIBSection(header(6, 1, 24));
  test::fill(*source, {kBlack, kWhite, kRed, kLime, kBlue, kYellow});
  BitBlt(*device, 0, 0, 6, 1, *source, 0, 0, SRCCOPY);
  EXPECT_EQ(test::pixelsOf(*device), c.expected);
}

const std::vector<Argb> kExact{kBlack, kWhite, kRed, kLime, kBlue, kYellow};

INSTANTIATE_TEST_SUITE_P(
    Depths, DeviceDepthTest,
    testing::Values(DepthCase{1, 2, {kBlack, kWhite, kBlack, kBlack, kBlack, kWhite}},
                    DepthCase{4, 16, kExact}, DepthCase{8, 256, kExact}, DepthCase{16, 0, kExact},
                    DepthCase{24, 0, kExact}, DepthCase{32, 0, kExact}),
    [](const auto& test) { return "Depth" + std::to_string(test.param.depth); });

TEST(DisplayColorTable, EightBitTableBeginsWithTheSixteenStandardColors) {
  std::vector<RGBQUAD> sixteen = displayColorTable(4);
  ASSERT_EQ(sixteen.size(), 16u);
  EXPECT_EQ(sixteen[7], quad(192, 192, 192));
  EXPECT_EQ(sixteen[8], quad(128, 128, 128));
  EXPECT_EQ(sixteen[12], quad(0, 0, 255));
  std::vector<RGBQUAD> full = displayColorTable(8);
  ASSERT_EQ(full.size(), 256u);
  EXPECT_TRUE(std::equal(sixteen.begin(), sixteen.end(), full.begin()));
  EXPECT_EQ(displayColorTable(1), (std::vector<RGBQUAD>{quad(0, 0, 0), quad(255, 255, 255)}));
  EXPECT_TRUE(displayColorTable(24).empty());
}

// The remembered choices of an indexed writer never differ from a plain search over the
// table, for many colours at once (more than the writer's cache holds).
TEST(NearestColor, MatchesAPlainSearchOverTheTable) {
  std::vector<RGBQUAD> table = displayColorTable(8);
  const int width = 4096;
  auto surface = CreateDIBSection(header(width, 1, 8, table));
  std::vector<Argb> colors(width);
  for (int i = 0; i < width; ++i) {
    auto u = static_cast<std::uint32_t>(i) * 2654435761u;
    colors[static_cast<std::size_t>(i)] = 0xFF000000u | (u >> 8);
  }
  writeRow(*surface, 0, colors.data());
  for (int i = 0; i < width; ++i) {
    Argb c = colors[static_cast<std::size_t>(i)];
    int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
        b = static_cast<int>(c & 0xFF);
    int best = 0, bestDistance = 1 << 30;
    for (int k = 0; k < 256; ++k) {
      const RGBQUAD& q = table[static_cast<std::size_t>(k)];
      int d = (q.rgbRed - r) * (q.rgbRed - r) + (q.rgbGreen - g) * (q.rgbGreen - g) +
              (q.rgbBlue - b) * (q.rgbBlue - b);
      if (d < bestDistance) {
        bestDistance = d;
        best = k;
      }
    }
    ASSERT_EQ(surface->bits()[i], best) << "colour " << std::hex << c;
  }
}

TEST(NearestColor, TiesGoToTheLowerIndex) {
  // (1, 0, 0) is as near to entry 1 as to entry 2; entries 3 and 4 are the same colour.
  auto surface = CreateDIBSection(
      header(2, 1, 8,
             {quad(90, 90, 90), quad(0, 0, 0), quad(2, 0, 0), quad(50, 50, 50), quad(50, 50, 50)}));
  const Argb colors[] = {makeArgb(1, 0, 0), makeArgb(50, 50, 50)};
  writeRow(*surface, 0, colors);
  EXPECT_EQ(surface->bits()[0], 1);
  EXPECT_EQ(surface->bits()[1], 3);
}

}  // namespace
}  // namespace tarvello
