// macOS icon reading on arbitrary bytes: the inspection list and check make, every side
// decoded as make reads a source, and each decoded picture of a side the writer takes
// written and read back, which must give its pixels again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsRead.h"
#include "codecs/icns/IcnsWrite.h"
#include "icontool/IcnsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const tarvello::limits::Limits caps = tarvello::fuzz::caps();
  tarvello::inspectIcns(file, caps);
  try {
    for (const tarvello::RgbaImage& picture : tarvello::decodeIcnsPictures(file, caps)) {
      if (picture.width != picture.height ||
          tarvello::icnsCodesForSide(picture.width).empty()) {
        continue;
      }
      const std::vector<std::uint8_t> written =
          tarvello::assembleIcns(tarvello::encodeIcnsElements(picture));
      const std::vector<tarvello::RgbaImage> back = tarvello::decodeIcnsPictures(written, caps);
      if (back.empty() || back.front().rgba != picture.rgba) std::abort();
    }
  } catch (const tarvello::Exception&) {
  }
  return 0;
}
