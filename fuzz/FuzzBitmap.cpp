// Bitmap reading on arbitrary bytes, then everything a read bitmap goes on to: its device
// copy and writing it back out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Errors.h"
#include "formats/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvello::MemoryStream input(std::vector<std::uint8_t>(data, data + size));
  tarvello::TBitmap bitmap;
  try {
    bitmap.LoadFromStream(input);
  } catch (const tarvello::Exception&) {
    return 0;
  }
  try {
    std::unique_ptr<tarvello::Surface> copy = bitmap.deviceCopy();
    tarvello::MemoryStream output;
    bitmap.SaveToStream(output);
  } catch (const tarvello::Exception&) {
  }
  return 0;
}
