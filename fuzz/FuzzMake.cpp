// What `make` does with one source file of arbitrary bytes: its art read as a bitmap,
// icon or PNG picture (every size of an icon, a bitmap's alpha mask), then an icon of
// several sizes made from it, with the classic 4- and 8-bit images and a PNG image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "icontool/IconMake.h"
#include "icontool/Sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<tarvello::Art> art;
  try {
    art.push_back(
        tarvello::readArt(std::span<const std::uint8_t>(data, size), tarvello::fuzz::caps()));
  } catch (const tarvello::Exception&) {
    return 0;
  }
  tarvello::IconMakeOptions options;
  // Both directions of resampling, an exact size a bitmap or icon source may hold, and
  // the one stored as PNG.
  options.sizes = {16, 32, 48, 256};
  options.pngFrom = 256;
  options.classic = true;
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
