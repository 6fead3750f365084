// A partly opaque colour over a background: the ends of the opacity range, rounding to the
// nearest level, and each channel kept to its own place.
#include <gtest/gtest.h>

#include <ios>
#include <string>

#include "image/Blend.h"

namespace tarvello {
namespace {

struct BlendCase {
  const char* name;
  Argb color;
  Argb background;
  std::uint32_t alpha;
  Argb expected;
};

void PrintTo(const BlendCase& c, std::ostream* out) { *out << c.name; }

class BlendOver : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendOver, GivesTheColourThatShows) {
  const BlendCase& c = GetParam();
  EXPECT_EQ(blendOver(c.color, c.background, c.alpha), c.expected)
      << std::hex << blendOver(c.color, c.background, c.alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendOver,
    testing::Values(
        // Distinct levels in each channel show a channel moved or swapped.
        BlendCase{"OpaqueIsTheColour", 0x00102030, 0x00FFFFFF, 255, 0x00102030},
        BlendCase{"ClearIsTheBackground", 0x00102030, 0x00C0B0A0, 0, 0x00C0B0A0},
        // Level 1 at opacity 128 is 128 / 255 of a level, just over half: it rounds up, where
        // plain division would lose it; at 127 it is just under half and rounds down.
        BlendCase{"RoundsUpFromHalfALevel", 0x00010101, 0x00000000, 128, 0x00010101},
        BlendCase{"RoundsDownBelowHalfALevel", 0x00010101, 0x00000000, 127, 0x00000000},
        BlendCase{"HalfBlackOverWhite", 0x00000000, 0x00FFFFFF, 128, 0x007F7F7F},
        // Channels differ: red 200 over 0, green 0 over 100, blue 100 over 200, at 51.
        // red (200*51 + 127) / 255 = 40, green (100*204 + 127) / 255 = 80,
        // blue (100*51 + 200*204 + 127) / 255 = 180.
        BlendCase{"ChannelsStayApart", 0x00C80064, 0x000064C8, 51, 0x002850B4},
        // The colours' alpha bytes play no part and none is set in the result.
        BlendCase{"AlphaBytesIgnored", 0xFF102030, 0xFFFFFFFF, 255, 0x00102030}),
    [](const testing::TestParamInfo<BlendCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarvello
