// What `extract` does with an icon or cursor of arbitrary bytes: the file read
// defensively, then every entry it lists decoded at its own size and encoded both ways
// extract writes it, as PNG and as a 32-bit bitmap with alpha, in memory.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "codecs/bmp/AlphaBitmap.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/PngWrite.h"
#include "icontool/IconCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const tarvello::limits::Limits caps = tarvello::fuzz::caps();
  const tarvello::IconInspection inspection =
      tarvello::inspectIcon(file, tarvello::IconKind::Icon, caps);
  if (!inspection.kind) return 0;
  for (const tarvello::EntryFacts& facts : inspection.entries) {
    try {
      const tarvello::RgbaImage image = tarvello::decodeIconEntryRgba(file, facts.entry, caps);
      tarvello::encodePng(image);
      tarvello::encodeAlphaBitmap(image);
    } catch (const tarvello::Exception&) {
    }
  }
  return 0;
}
