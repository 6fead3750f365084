// What `make` does with one source file of arbitrary bytes: its art read as `make` reads
// an icon's sources, the headers at once and the pixels a row at a time while the icon is
// made (every size of an icon, a bitmap's alpha mask), then an icon of several sizes made
// from it, one of them stored as PNG.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "icontool/IconMake.h"
#include "icontool/Sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<tarvello::Art> art;
  try {
    art.push_back(tarvello::streamArt(std::vector<std::uint8_t>(data, data + size),
                                      tarvello::fuzz::caps()));
  } catch (const tarvello::Exception&) {
    return 0;
  }
  tarvello::IconMakeOptions options;
  // Both directions of resampling from most sources, an exact size many icon sources
  // hold, and the largest stored as PNG. The classic 4- and 8-bit images and a 256 x 256
  // PNG are left out: their cost follows the decoded colours and the size asked for, not
  // the file, and they made an ordinary source cost most of the second each input has.
  options.sizes = {16, 32, 48};
  options.pngFrom = 48;
  // Half the inputs make a cursor, whose hotspot is scaled to every size.
  if (size % 2 == 1) {
    options.cursor = true;
    options.hotspot = {static_cast<int>(size % 256), static_cast<int>(size / 256 % 256)};
  }
  try {
    tarvello::makeIcon(std::move(art), options);
  } catch (const tarvello::Exception&) {
  }
  return 0;
}
