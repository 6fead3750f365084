#include "support/Pictures.h"

#include "support/ByteBuilder.h"

namespace tarvello::test {

namespace {
std::uint32_t stride(int width, int bits) { return static_cast<std::uint32_t>(((width * bits + 31) / 32) * 4); }
}  // namespace

std::vector<std::uint8_t> bitmapFile24(int width, int height, const PixelFunction& pixel) {
  std::uint32_t rowBytes = stride(width, 24);
  std::uint32_t imageSize = rowBytes * static_cast<std::uint32_t>(height);
  ByteBuilder file;
  file.text("BM").u32(54 + imageSize).u16(0).u16(0).u32(54);
  file.u32(40).i32(width).i32(height).u16(1).u16(24).u32(BI_RGB).u32(imageSize);
  file.i32(2835).i32(2835).u32(0).u32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      Argb c = pixel(x, y);
      file.u8(static_cast<std::uint8_t>(c)).u8(static_cast<std::uint8_t>(c >> 8));
      file.u8(static_cast<std::uint8_t>(c >> 16));
    }
    file.zeros(rowBytes - static_cast<std::uint32_t>(width) * 3);
  }
  return file.build();
}

std::vector<std::uint8_t> iconFile32(int width, int height, const PixelFunction& pixel,
                                     const std::function<bool(int x, int y)>& transparent) {
  std::uint32_t xorBytes = stride(width, 32) * static_cast<std::uint32_t>(height);
  std::uint32_t andRow = stride(width, 1);
  std::uint32_t andBytes = andRow * static_cast<std::uint32_t>(height);
  ByteBuilder file;
  file.u16(0).u16(1).u16(1);
  file.u8(static_cast<std::uint8_t>(width)).u8(static_cast<std::uint8_t>(height)).u8(0).u8(0);
  file.u16(1).u16(32).u32(40 + xorBytes + andBytes).u32(22);
  file.u32(40).i32(width).i32(height * 2).u16(1).u16(32).u32(BI_RGB).u32(xorBytes);
  file.i32(0).i32(0).u32(0).u32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) file.u32(pixel(x, y));
  }
  for (int y = height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(andRow, 0);
    for (int x = 0; x < width; ++x) {
      if (transparent(x, y)) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    file.bytes(row);
  }
  return file.build();
}

}  // namespace tarvello::test
