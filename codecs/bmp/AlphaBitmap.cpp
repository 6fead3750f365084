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

std::vector<std::uint8_t> alphaBitmapHeaders(int width, int height) {
  const auto pixelBytes = limits::checkedMul(std::int64_t{width} * 4, height);
  if (width <= 0 || height <= 0 || !pixelBytes ||
      *pixelBytes > std::int64_t{0xFFFFFFFF} - kFileHeaderSize - kV5HeaderSize) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const auto imageSize = static_cast<std::uint32_t>(*pixelBytes);
  const std::uint32_t offBits = kFileHeaderSize + kV5HeaderSize;

  std::vector<std::uint8_t> out;
  out.reserve(offBits);
  out.push_back('B');
  out.push_back('M');
  putU32(out, offBits + imageSize);
  putU32(out, 0);  // two reserved words
  putU32(out, offBits);

  putU32(out, kV5HeaderSize);
  putI32(out, width);
  putI32(out, height);  // positive: rows stored bottom-up, as every reader expects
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
  return out;
}

void putAlphaBitmapRow(const std::uint8_t* rgba, int width, std::uint8_t* out) {
  const std::size_t bytes = static_cast<std::size_t>(width) * 4;
  for (std::size_t x = 0; x < bytes; x += 4) {
    out[x] = rgba[x + 2];
    out[x + 1] = rgba[x + 1];
    out[x + 2] = rgba[x];
    out[x + 3] = rgba[x + 3];
  }
}

std::vector<std::uint8_t> encodeAlphaBitmap(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() !=
          static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * 4) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  std::vector<std::uint8_t> out = alphaBitmapHeaders(image.width, image.height);
  const std::size_t headers = out.size();
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  out.resize(headers + stride * static_cast<std::size_t>(image.height));
  for (int y = image.height - 1; y >= 0; --y) {
    putAlphaBitmapRow(
        image.rgba.data() + static_cast<std::size_t>(y) * stride, image.width,
        out.data() + headers + static_cast<std::size_t>(image.height - 1 - y) * stride);
  }
  return out;
}

}  // namespace tarvello
