// Icon reading, decoding and re-encoding of the decoded picture on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Errors.h"
#include "formats/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvello::TIcon icon;
  try {
    icon.LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
    const tarvello::IconPicture* picture = icon.Handle();
    if (!picture) return 0;
    tarvello::TIcon encoded;
    encoded.SetHandle(picture->clone());
    tarvello::MemoryStream output;
    encoded.SaveToStream(output);
  } catch (const tarvello::Exception&) {
  }
  return 0;
}
