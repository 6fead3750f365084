// Making storage (and refusing to), reading it back in a requested layout, filling it white,
// and the contexts and metrics that describe the display.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <type_traits>

#include "support/GraphicsTestUtil.h"
#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {
namespace {

using test::fieldsHeader;
using test::header;
using test::quad;
using test::refusalCode;

// One header that CreateDIBSection must refuse, with the code refusalCode is expected to give: 0
// where the layout itself is refused, ENOMEM where only its size is.
struct RefusalCase {
  const char* name;
  BITMAPINFO info;
  int errorCode;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Takes the header by value, so each case changes only its own copy, and only the compression
// field; bit count, sides and table stay as header made them.
BITMAPINFO withCompression(BITMAPINFO info, std::uint32_t compression) {
  info.bmiHeader.biCompression = compression;
  return info;
}

// The first twelve cases are refused for their layout: bit counts, masks at a depth or of a shape
// not allowed, compressed storage, sides of zero or below. The last three pass every layout check
// and are refused for size. INT_MIN as a height cannot be negated in an int, so it must be refused
// as too big rather than read top-down.
std::vector<RefusalCase> refusalCases() {
  return {
      {"BitCount2", header(4, 4, 2), 0},
      {"BitCount0", header(4, 4, 0), 0},
      {"BitCount48", header(4, 4, 48), 0},
      {"FieldsAt24", fieldsHeader(4, 4, 24, 0xFF0000, 0xFF00, 0xFF), 0},
      {"FieldsAt8", fieldsHeader(4, 4, 8, 0xE0, 0x1C, 0x03), 0},
      {"SplitMask", fieldsHeader(4, 4, 32, 0xF0F000, 0xFF00, 0xFF), 0},
      {"MaskBeyond16Bits", fieldsHeader(4, 4, 16, 0x1F0000, 0x7E0, 0x1F), 0},
      {"RunLength", withCompression(header(4, 4, 8), BI_RLE8), 0},
      {"Jpeg", withCompression(header(4, 4, 24), 4), 0},
      {"ZeroWidth", header(0, 4, 24), 0},
      {"NegativeWidth", header(-4, 4, 24), 0},
      {"ZeroHeight", header(4, 0, 24), 0},
      {"SideOverLimit", header(70000, 1, 1), ENOMEM},
      {"BytesOverLimit", header(20000, 20000, 32), ENOMEM},
      {"MinimumHeight", header(1, INT_MIN, 1), ENOMEM},
  };
}

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, CreateDIBSectionRefusesWithItsReason) {
  EXPECT_EQ(refusalCode([this] { return CreateDIBSection(GetParam().info); }),
            GetParam().errorCode);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RefusalTest, testing::ValuesIn(refusalCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Storage comes only from the creators, which hold its size to the limits before the
// rows are multiplied out.
static_assert(!std::is_constructible_v<Surface, SurfaceKind, const BITMAPINFO&>);

// The negative height is kept in the stored header but read as 3 top-down rows. 5 pixels of 4 bits
// are 20 bits, 3 bytes, padded to a stride of 4. The 20-entry table is cut to the 16 a 4-bit index
// can name.
TEST(CreateDIBSection, KeepsTheHeadersLayoutAndTrimsTheTable) {
  std::vector<RGBQUAD> table(20, quad(1, 2, 3));
  auto indexed = CreateDIBSection(header(5, -3, 4, table));
  EXPECT_TRUE(indexed->topDown());
  EXPECT_EQ(indexed->height(), 3);
  EXPECT_EQ(indexed->stride(), 4u);
  EXPECT_EQ(GetDIBColorTable(*indexed).size(), 16u);
  EXPECT_EQ(indexed->info().bmiHeader.biHeight, -3);

  // 3 pixels of 16 bits are 6 bytes, padded to 8; new storage reads all zero.
  auto fields = CreateDIBSection(fieldsHeader(3, 2, 16, 0xF800, 0x07E0, 0x1F));
  EXPECT_EQ(fields->compression(), BI_BITFIELDS);
  EXPECT_EQ(fields->masks(), (std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x1F}));
  EXPECT_EQ(fields->width(), 3);
  EXPECT_EQ(fields->height(), 2);
  EXPECT_EQ(fields->stride(), 8u);
  EXPECT_EQ(fields->bitsPerPixel(), 16);
  EXPECT_TRUE(std::all_of(fields->bits(), fields->bits() + fields->byteSize(),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST(CreateDIBSection, AnEmptyMaskIsAChannelThatReadsZero) {
  // Green has no bits: the storage is made, and green reads 0 whatever the pixel holds.
  auto fields = CreateDIBSection(fieldsHeader(2, 1, 16, 0xF800, 0, 0x1F));
  EXPECT_EQ(fields->masks(), (std::array<std::uint32_t, 3>{0xF800, 0, 0x1F}));
  // Both bytes set make the little-endian pixel 0xFFFF. Red and blue masks are full and read 255;
  // green's empty mask reads 0. Pixel 1 is untouched and reads black.
  std::uint8_t* row = fields->scanLine(0);
  row[0] = 0xFF;
  row[1] = 0xFF;
  EXPECT_EQ(getPixel(*fields, 0, 0), makeArgb(255, 0, 255));
  EXPECT_EQ(getPixel(*fields, 1, 0), makeArgb(0, 0, 0));
}

TEST(CreateBitmaps, DeviceAndMonochromeStorageAndTheirRefusals) {
  auto mono = CreateBitmap(9, 2);
  EXPECT_EQ(mono->kind(), SurfaceKind::Monochrome);
  EXPECT_EQ(mono->bitsPerPixel(), 1);
  EXPECT_EQ(mono->colorTable(), displayColorTable(1));

  // 70000 on a side and 30000 squared are refused for size; a zero width is refused with code 0.
  EXPECT_EQ(refusalCode([] { return CreateBitmap(70000, 1); }), ENOMEM);
  EXPECT_EQ(refusalCode([] { return CreateCompatibleBitmap(30000, 30000); }), ENOMEM);
  EXPECT_EQ(refusalCode([] { return CreateCompatibleBitmap(0, 5); }), 0);
}

// ---- GetDIBits ------------------------------------------------------------------------

class GetDIBitsTest : public testing::Test {
 protected:
  void SetUp() override {
    device_ = CreateCompatibleBitmap(3, 2);
    // Top row red, lime, blue; bottom row white, gray, a colour near maroon.
    test::fill(*device_, {makeArgb(255, 0, 0), makeArgb(0, 255, 0), makeArgb(0, 0, 255),
                          makeArgb(255, 255, 255), makeArgb(128, 128, 128), makeArgb(120, 10, 5)});
  }
  // Declared before device_, so the display is in force for the surface's whole life and each
  // GetDIBits here reads its tables.
  ScopedDisplay display_{Display{}};
  std::unique_ptr<Surface> device_;
};

TEST_F(GetDIBitsTest, FourBitsUseTheStandardColorsNearestFirst) {
  // 3 pixels of 4 bits take 2 bytes, padded to 4, so two rows are 8 bytes. The 0xAA fill shows
  // which nibbles the call leaves.
  BITMAPINFO info = header(3, 2, 4);
  std::vector<std::uint8_t> bits(8, 0xAA);
  EXPECT_EQ(GetDIBits(*device_, 0, 2, bits.data(), info), 2);
  EXPECT_EQ(info.bmiColors, displayColorTable(4));
  EXPECT_EQ(info.bmiHeader.biSizeImage, 8u);
  // Bottom row first: white 15, gray 8, maroon 1; then red 9, lime 10, blue 12.
  EXPECT_EQ(bits[0], 0xF8);
  // The low nibbles of bytes 1 and 5 lie past the third pixel, in padding, so only the high
  // nibbles are checked.
  EXPECT_EQ(bits[1] & 0xF0, 0x10);
  EXPECT_EQ(bits[4], 0x9A);
  EXPECT_EQ(bits[5] & 0xF0, 0xC0);
}

TEST_F(GetDIBitsTest, NegativeHeightGivesTopRowFirst) {
  // 24-bit rows are 9 bytes padded to 12, with pixels in blue-green-red order, so red is 0, 0,
  // 255. The second row starts at byte 12, and no table comes back.
  BITMAPINFO info = header(3, -2, 24);
  std::vector<std::uint8_t> bits(24);
  EXPECT_EQ(GetDIBits(*device_, 0, 2, bits.data(), info), 2);
  EXPECT_TRUE(info.bmiColors.empty());
  EXPECT_EQ(std::vector<std::uint8_t>(bits.begin(), bits.begin() + 9),
            (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(bits.begin() + 12, bits.begin() + 15),
            (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST_F(GetDIBitsTest, StartScanCountsFromTheBottom) {
  BITMAPINFO info = header(3, 2, 16);
  std::vector<std::uint8_t> bits(8, 0xAA);
  // Scan 1 from the bottom is the top row, so asking for 5 scans of a 2-row picture writes only
  // that row and returns 1. Red 0x7C00, lime 0x03E0 and blue 0x001F are stored low byte first, and
  // the row's two padding bytes keep 0xAA.
  EXPECT_EQ(GetDIBits(*device_, 1, 5, bits.data(), info), 1);
  // Only the top row, in the first row of the buffer, as 5-5-5: red, lime, blue.
  EXPECT_EQ(bits, (std::vector<std::uint8_t>{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xAA, 0xAA}));
}

TEST_F(GetDIBitsTest, WithoutABufferFillsOnlyHeaderAndTable) {
  BITMAPINFO info = header(3, 2, 8);
  // With no buffer the call still succeeds, filling the 8-bit display table and the size: 4 padded
  // bytes times 2 rows.
  EXPECT_NE(GetDIBits(*device_, 0, 2, nullptr, info), 0);
  EXPECT_EQ(info.bmiColors, displayColorTable(8));
  EXPECT_EQ(info.bmiHeader.biSizeImage, 8u);
}

TEST_F(GetDIBitsTest, RefusesLayoutsItDoesNotWrite) {
  // The buffer is ample, so a 0 here refuses the layout (2 bits, or bit fields), not its size.
  std::vector<std::uint8_t> bits(64);
  BITMAPINFO odd = header(3, 2, 2);
  EXPECT_EQ(GetDIBits(*device_, 0, 2, bits.data(), odd), 0);
  BITMAPINFO fields = fieldsHeader(3, 2, 16, 0xF800, 0x7E0, 0x1F);
  EXPECT_EQ(GetDIBits(*device_, 0, 2, bits.data(), fields), 0);
}

// ---- PatBlt ---------------------------------------------------------------------------

TEST(PatBlt, WhitenessSetsTheWhiteOfEachLayout) {
  auto mono = CreateBitmap(10, 1);
  PatBlt(*mono, 0, 0, 10, 1, WHITENESS);
  // 10 one-bit pixels: the first byte has all bits set, the second only its top two.
  EXPECT_EQ(mono->bits()[0], 0xFF);
  EXPECT_EQ(mono->bits()[1], 0xC0);

  // No white in the table: the nearest entry, light gray (index 1).
  auto indexed =
      CreateDIBSection(header(2, 1, 4, {quad(0, 0, 0), quad(200, 200, 200), quad(255, 0, 0)}));
  PatBlt(*indexed, 0, 0, 2, 1, WHITENESS);
  EXPECT_EQ(indexed->bits()[0], 0x11);

  auto direct = CreateDIBSection(header(2, 1, 32));
  PatBlt(*direct, 0, 0, 2, 1, WHITENESS);
  EXPECT_EQ(test::bytesOf(*direct), std::vector<std::uint8_t>(8, 0xFF));
}

TEST(PatBlt, IsClipped) {
  auto surface = CreateDIBSection(header(3, 3, 24));
  // The rectangle runs from x 1, y -5 to x 11, y 2; clipped, it covers columns 1 and 2 of rows 0
  // and 1.
  PatBlt(*surface, 1, -5, 10, 7, WHITENESS);
  const Argb w = makeArgb(255, 255, 255), k = makeArgb(0, 0, 0);
  EXPECT_EQ(test::pixelsOf(*surface), (std::vector<Argb>{k, w, w, k, w, w, k, k, k}));
}

// ---- Contexts -------------------------------------------------------------------------

TEST(Contexts, ReportTheDisplayInForce) {
  Display display;
  display.bitsPerPixel = 8;
  display.iconWidth = 48;
  display.iconHeight = 40;
  ScopedDisplay scoped(display);
  auto screen = GetDC();
  EXPECT_EQ(GetDeviceCaps(*screen, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(*screen, PLANES), 1);
  // The display's settings show through both the device context and the system metrics; an unknown
  // capability index such as 99 reads 0.
  EXPECT_EQ(GetDeviceCaps(*screen, 99), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 48);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 40);
  ReleaseDC(std::move(screen));
}

}  // namespace
}  // namespace tarvello
