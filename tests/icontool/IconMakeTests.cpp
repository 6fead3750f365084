// The make engine's choice of where each size comes from: a picture of exactly that size,
// art drawn at that size, or a picture resampled.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "base/Errors.h"
#include "icontool/IconMake.h"
#include "icontool/Sources.h"

namespace tarvello {
namespace {

// Single pixels of two colours in turn: drawn at its size it stays sharp, while any
// resampling from another size would blend neighbours into colours of neither.
RgbaImage checkerboard(int side) {
  RgbaImage image{side, side, {}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool dark = (x + y) % 2 == 0;
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(dark ? 20 : 230),
                                           static_cast<std::uint8_t>(dark ? 40 : 210),
                                           static_cast<std::uint8_t>(side), 255});
    }
  }
  return image;
}

RgbaImage flat(int side, std::uint8_t red) {
  RgbaImage image{side, side, {}};
  for (int i = 0; i < side * side; ++i) image.rgba.insert(image.rgba.end(), {red, 0, 0, 255});
  return image;
}

TEST(MakeFromDrawableArt, EachSizeIsDrawnAtThatSizeNotResampled) {
  std::mutex guard;
  std::multiset<int> asked;
  Art drawing = Art::drawn([&](int side) {
    const std::lock_guard<std::mutex> lock(guard);
    asked.insert(side);
    return checkerboard(side);
  });
  // A picture of exactly one size is still taken as it is; a larger one would otherwise
  // be resampled for every smaller size.
  std::vector<Art> art;
  art.push_back(Art::fixed({flat(16, 200), flat(64, 90)}));
  art.push_back(std::move(drawing));
  IconMakeOptions options;
  options.sizes = {16, 20, 32, 48};
  options.pngFrom = 0;
  const MadeIcon made = makeIcon(std::move(art), options);

  EXPECT_EQ(asked, (std::multiset<int>{20, 32, 48}));
  EXPECT_TRUE(made.warnings.empty());
  // The file holds the sizes largest first.
  const std::vector<RgbaImage> entries = readIconArt(made.bytes, limits::Limits::inForce());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].rgba, checkerboard(48).rgba);
  EXPECT_EQ(entries[1].rgba, checkerboard(32).rgba);
  EXPECT_EQ(entries[2].rgba, checkerboard(20).rgba);
  EXPECT_EQ(entries[3].rgba, flat(16, 200).rgba);
}

TEST(MakeFromDrawableArt, LargerThanEveryPictureIsDrawnWithoutAWarning) {
  // Drawn art has no largest size, so nothing is scaled up.
  std::vector<Art> art;
  art.push_back(Art::fixed({flat(16, 200)}));
  art.push_back(Art::drawn(checkerboard));
  IconMakeOptions options;
  options.sizes = {16, 256};
  const MadeIcon made = makeIcon(std::move(art), options);
  EXPECT_TRUE(made.warnings.empty());
  const std::vector<RgbaImage> entries = readIconArt(made.bytes, limits::Limits::inForce());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].rgba, checkerboard(256).rgba);
}

TEST(MakeFromDrawableArt, DrawingOfAnotherSizeIsRefused) {
  std::vector<Art> art;
  art.push_back(Art::drawn([](int side) { return checkerboard(side + 1); }));
  IconMakeOptions options;
  options.sizes = {16};
  try {
    makeIcon(std::move(art), options);
    FAIL() << "a drawing of the wrong size was taken";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), kBitmapImageNotValid);
  }
}

}  // namespace
}  // namespace tarvello
