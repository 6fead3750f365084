// What `extract` does with an icon or cursor of arbitrary bytes: the file read
// defensively, then every entry it lists written both ways extract writes it, in memory:
// as PNG a row at a time while the image is decoded, and as a 32-bit bitmap with alpha
// from the image decoded whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "codecs/bmp/AlphaBitmap.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/PngRowWriter.h"
#include "icontool/IconCheck.h"
#include "io/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const tarvello::limits::Limits caps = tarvello::fuzz::caps();
  const tarvello::IconInspection inspection =
      tarvello::inspectIcon(file, tarvello::IconKind::Icon, caps);
  if (!inspection.kind) return 0;
  for (const tarvello::EntryFacts& facts : inspection.entries) {
    try {
      const std::unique_ptr<tarvello::RowSource> rows =
          tarvello::iconEntryRows(file, facts.entry, caps);
      tarvello::PngRowWriter png(rows->width(), rows->height());
      png.addRows(*rows);
      tarvello::MemoryStream written;
      png.finish(written);
    } catch (const tarvello::Exception&) {
    }
    try {
      tarvello::encodeAlphaBitmap(tarvello::decodeIconEntryRgba(file, facts.entry, caps));
    } catch (const tarvello::Exception&) {
    }
  }
  return 0;
}
