// The run-length decoder on arbitrary data: the first bytes choose the picture's shape,
// the rest is the run-length stream.
#include <cstddef>
#include <cstdint>

#include "graphics/Gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  tarvello::BITMAPINFO info;
  bool fourBits = data[0] & 1;
  info.bmiHeader.biWidth = 1 + (data[1] | ((data[0] & 0x0E) << 7));
  info.bmiHeader.biHeight = 1 + data[2];
  info.bmiHeader.biBitCount = fourBits ? 4 : 8;
  info.bmiHeader.biCompression = fourBits ? tarvello::BI_RLE4 : tarvello::BI_RLE8;
  info.bmiColors.resize(std::size_t{1} << (fourBits ? 4 : 8));
  for (std::size_t i = 0; i < info.bmiColors.size(); ++i) {
    info.bmiColors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                         static_cast<std::uint8_t>(255 - i), 0};
  }
  // A table shorter than the indexes the data may name.
  if (data[3] & 1) info.bmiColors.resize(data[3] >> 1);
  // At most 2048 x 256 pixels, far within the caps: a refusal here would be a fault.
  tarvello::CreateDIBitmap(info, data + 4, size - 4);
  return 0;
}
