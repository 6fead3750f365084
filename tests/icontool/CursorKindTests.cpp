// A cursor the assembler writes is read back as a cursor by the checker: both take the
// cursor's type word from the icon vocabulary, and one file may include both of them.
#include <gtest/gtest.h>

#include <array>

#include "codecs/ico/IconAssemble.h"
#include "icontool/IconCheck.h"

namespace tarvello {
namespace {

TEST(CursorKind, AssembledCursorIsCheckedAsACursorWithoutFindings) {
  RgbaImage picture;
  picture.width = 32;
  picture.height = 32;
  picture.rgba.assign(32 * 32 * 4, 255);
  const std::array entries = {encodeIconEntry(picture, EntryEncoding::Bgra32)};
  const std::array hotspots = {Hotspot{3, 5}};
  const std::vector<std::uint8_t> file = assembleIconFile(entries, hotspots);

  const IconInspection inspection = inspectIcon(file, IconKind::Cursor, limits::Limits::inForce());
  ASSERT_TRUE(inspection.kind.has_value());
  EXPECT_EQ(*inspection.kind, IconKind::Cursor);
  EXPECT_FALSE(inspection.hasErrors());
}

}  // namespace
}  // namespace tarvello
