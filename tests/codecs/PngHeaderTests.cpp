// The header chunk of PNG streams read without decoding them.
#include <gtest/gtest.h>

#include "codecs/png/Png.h"
#include "support/IcoBuilder.h"

namespace tarvello {
namespace {

TEST(PngHeader, GivesTheFieldsOfTheFirstChunk) {
  const std::vector<std::uint8_t> png =
      test::pngStream(300, 2, std::vector<Argb>(600, 0xFF000000), true);
  const std::optional<PngHeader> header = readPngHeader(png);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 300u);
  EXPECT_EQ(header->height, 2u);
  EXPECT_EQ(header->bitDepth, 8);
  EXPECT_EQ(header->colorType, kPngColorRgba);
  EXPECT_EQ(header->interlace, 1);
  EXPECT_EQ(pngChannels(header->colorType), 4);
  // The claimed size is given as stored, however large.
  const std::optional<PngHeader> huge = readPngHeader(test::pngClaimingSize(png, 0x80000000u, 7));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->width, 0x80000000u);
}

TEST(PngHeader, IsNothingUnlessAWholeHeaderChunkComesFirst) {
  const std::vector<std::uint8_t> png = test::pngStream(1, 1, {0xFF000000});
  // Eight signature bytes, then the chunk's 4-byte length, 4-byte type, 13 data bytes and 4-byte
  // CRC make 33, so one byte fewer leaves no whole header.
  EXPECT_TRUE(readPngHeader(std::span(png).first(33)));
  EXPECT_FALSE(readPngHeader(std::span(png).first(32)));
  std::vector<std::uint8_t> unsigned_ = png;
  // Byte 1 is inside the eight-byte signature, so the stream no longer starts as PNG.
  unsigned_[1] = 'p';
  EXPECT_FALSE(readPngHeader(unsigned_));
  std::vector<std::uint8_t> longer = png;
  // Byte 11 is the low byte of the big-endian chunk length, normally 13; any other length is
  // refused.
  longer[11] = 14;
  EXPECT_FALSE(readPngHeader(longer));
  std::vector<std::uint8_t> renamed = png;
  // Byte 15 is the last letter of the chunk type, so the first chunk is no longer the header.
  renamed[15] = 'X';
  EXPECT_FALSE(readPngHeader(renamed));
}

}  // namespace
}  // namespace tarvello
