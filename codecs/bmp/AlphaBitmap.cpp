#include "codecs/bmp/AlphaBitmap.h"

#include "base/Errors.h"
#include "io/ByteReader.h"
#include "codecs/bmp/Bmp.h"
#include "base/Limits.h"

namespace tarvello {

namespace {

constexpr std::uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr std::uint32_t kLcsGmImages = 4;       // perceptual rendering, for pictures
// 72 pixels an inch, what desktop tools write when a picture has no resolution of its own.
constexpr std::int32_t kPixelsPerMeter = 2835;

}  // namespace

std::vector<std::uint8_t> encodeAlphaBitmap(const RgbaImage& image) {
  const auto pixelBytes = limits::checkedMul(std::int64_t{image.width} * 4, image.height);
  if (image.width <= 0 || image.height <= 0 || !pixelBytes ||
      image.rgba.size() != static_cast<std::uint64_t>(*pixelBytes) ||
      *pixelBytes > std::int64_t{0xFFFFFFFF} - kFileHeaderSize - kV5HeaderSize) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const auto imageSize = static_cast<std::uint32_t>(*pixelBytes);
  const std::uint32_t offBits = kFileHeaderSize + kV5HeaderSize;

  std::vector<std::uint8_t> out;
  out.reserve(offBits + imageSize);
  out.push_back('B');
  out.push_back('M');
  putU32(out, offBits + imageSize);
  putU32(out, 0);  // two reserved words
  putU32(out, offBits);

  putU32(out, kV5HeaderSize);
  putI32(out, image.width);
  putI32(out, image.height);  // positive: rows stored bottom-up, as every reader expects
  putU16(out, 1);
  putU16(out, 32);
  putU32(out, BI_BITFIELDS);
  putU32(out, imageSize);
  putI32(out, kPixelsPerMeter);
  putI32(out, kPixelsPerMeter);
  putU32(out, 0);  // no colour table
  putU32(out, 0);
  putU32(out, 0x00FF0000);  // red
  putU32(out, 0x0000FF00);  // green
  putU32(out, 0x000000FF);  // blue
  putU32(out, 0xFF000000);  // alpha
  putU32(out, kLcsSrgb);
  for (int i = 0; i < 9 + 3; ++i) putU32(out, 0);  // end points and gamma: unused for sRGB
  putU32(out, kLcsGmImages);
  putU32(out, 0);  // no profile data, size or reserved word
  putU32(out, 0);
  putU32(out, 0);

  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* row = image.rgba.data() + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < stride; x += 4) {
      out.push_back(row[x + 2]);
      out.push_back(row[x + 1]);
      out.push_back(row[x]);
      out.push_back(row[x + 3]);
    }
  }
  return out;
}

}  // namespace tarvello
