#include "codecs/ico/Ico.h"

#include <array>

#include "io/ByteReader.h"

namespace tarvello {

std::int64_t ICONDIRENTRY::colorValue() const {
  std::int64_t count = bColorCount | (bReserved << 8);
  return count == 0 ? kUncountedColors : count;
}

std::uint16_t iconFileType(std::span<const std::uint8_t> file) {
  ByteReader reader(file);
  reader.skip(2);
  return reader.u16();
}

ICONDIRENTRY readIconEntry(std::span<const std::uint8_t> file, std::size_t index) {
  // One copy of the whole entry, zeros past the end: choosing walks up to 65535 of them.
  std::array<std::uint8_t, kIconDirEntrySize> raw{};
  ByteReader reader(file, true);
  reader.seek(kIconDirSize + std::uint64_t{index} * kIconDirEntrySize);
  reader.bytes(raw.data(), raw.size());
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(raw[at] | (raw[at + 1] << 8));
  };
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{u16(at)} | (std::uint32_t{u16(at + 2)} << 16);
  };
  ICONDIRENTRY entry;
  entry.bWidth = raw[0];
  entry.bHeight = raw[1];
  entry.bColorCount = raw[2];
  entry.bReserved = raw[3];
  entry.wPlanes = u16(4);
  entry.wBitCount = u16(6);
  entry.dwBytesInRes = u32(8);
  entry.dwImageOffset = u32(12);
  return entry;
}

std::int64_t iconColorCeiling(int planes, int bitsPerPixel) {
  // The product is taken as a 16-bit number, as the display reports it.
  auto p = static_cast<std::uint16_t>(planes * bitsPerPixel);
  return p <= 8 ? std::int64_t{1} << p : kUncountedColors;
}

}  // namespace tarvello
