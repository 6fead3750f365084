// The icon inspector on arbitrary bytes: the structural reading and its findings, the
// choice of an entry, and every entry decoded and written as extract writes it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/PngWrite.h"
#include "icontool/IconCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const tarvello::limits::Limits caps = tarvello::fuzz::caps();
  const tarvello::IconInspection inspection =
      tarvello::inspectIcon(file, tarvello::IconKind::Icon, caps);
  for (const auto by : {tarvello::EntryChoice::By::Largest, tarvello::EntryChoice::By::Smallest}) {
    try {
      tarvello::EntryChoice choice;
      choice.by = by;
      tarvello::resolveEntryChoice(inspection.entries, choice);
    } catch (const tarvello::Exception&) {
    }
  }
  // Decoding is what the other icon target covers; a few entries are enough to reach the
  // extract path's own steps without making one input cost a directory's worth.
  constexpr std::size_t kDecodedEntries = 4;
  for (const tarvello::EntryFacts& facts : inspection.entries) {
    if (facts.index >= kDecodedEntries) break;
    try {
      tarvello::encodePng(tarvello::decodeIconEntryRgba(file, facts.entry, caps));
    } catch (const tarvello::Exception&) {
    }
  }
  return 0;
}
