#include "codecs/ico/BitmapImage.h"

#include <algorithm>
#include <cstring>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/MaskBits.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

[[noreturn]] void invalidIcon() { throw EInvalidGraphic(kIconImageNotValid); }

// The header's fields, its size, depth and compression checked.
BitmapImageConfig readImageHeader(const ImageData& data) {
  std::vector<std::uint8_t> scratch;
  ByteReader header(data.bytes(0, kInfoHeaderSize, scratch));
  BitmapImageConfig config;
  BITMAPINFOHEADER& h = config.info.bmiHeader;
  const std::uint32_t headerSize = header.u32();
  h = readInfoHeaderFields(header, headerSize);

  // Bottom-up rows are the only order an icon image has.
  if (h.biHeight < 0) invalidIcon();
  config.ownWidth = h.biWidth;
  config.ownHeight = static_cast<std::uint32_t>(h.biHeight) >> 1;
  if (config.ownWidth <= 0 || config.ownHeight <= 0) invalidIcon();
  if (h.biCompression != BI_RGB) invalidIcon();
  if (!isIconImageDepth(h.biBitCount)) invalidIcon();
  config.bits = h.biBitCount;
  return config;
}

// Where the table, the colour rows and the mask rows lie: the table and the colour rows
// inside the image's `length` bytes, the mask only when all of it is too.
void placeImageRows(BitmapImageConfig& config, std::uint64_t length) {
  // Later headers (108 and 124 bytes) begin with this one; the table follows the whole
  // header.
  config.tableOffset = std::max<std::uint32_t>(config.info.bmiHeader.biSize, kInfoHeaderSize);
  config.tableEntries = colorTableEntries(config.bits, config.info.bmiHeader.biClrUsed);
  config.xorOffset = config.tableOffset + 4 * config.tableEntries;
  const std::int64_t xorStride = limits::rowStride(config.ownWidth, config.bits);
  const std::int64_t andStride = limits::rowStride(config.ownWidth, 1);
  auto xorBytes = limits::checkedMul(xorStride, config.ownHeight);
  auto andBytes = limits::checkedMul(andStride, config.ownHeight);
  if (!xorBytes || !andBytes) invalidIcon();
  const std::uint64_t xorLength = static_cast<std::uint64_t>(*xorBytes);
  const std::uint64_t andLength = static_cast<std::uint64_t>(*andBytes);
  if (config.xorOffset > length || xorLength > length - config.xorOffset) invalidIcon();
  config.xorStride = static_cast<std::uint64_t>(xorStride);
  config.andOffset = config.xorOffset + xorLength;
  config.hasMask = andLength <= length - config.andOffset;
  config.andStride = config.hasMask ? static_cast<std::uint64_t>(andStride) : 0;
}

std::vector<RGBQUAD> readImageTable(const ImageData& data, const BitmapImageConfig& config) {
  std::vector<std::uint8_t> scratch;
  std::span<const std::uint8_t> raw =
      data.bytes(config.tableOffset, 4 * config.tableEntries, scratch);
  std::vector<RGBQUAD> table(static_cast<std::size_t>(config.tableEntries));
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = RGBQUAD{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2], raw[4 * i + 3]};
  }
  return table;
}

}  // namespace

ImageData::ImageData(std::span<const std::uint8_t> file, std::uint64_t offset, std::uint64_t length)
    : length_(length) {
  if (offset < file.size()) {
    present_ = file.subspan(
        static_cast<std::size_t>(offset),
        static_cast<std::size_t>(std::min<std::uint64_t>(length, file.size() - offset)));
  }
}

std::span<const std::uint8_t> ImageData::held(std::uint64_t offset, std::uint64_t count) const {
  if (offset >= present_.size()) return {};
  return present_.subspan(static_cast<std::size_t>(offset),
                          static_cast<std::size_t>(std::min(count, present_.size() - offset)));
}

std::span<const std::uint8_t> ImageData::bytes(std::uint64_t offset, std::uint64_t count,
                                               std::vector<std::uint8_t>& scratch) const {
  if (offset + count <= present_.size()) {
    return present_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }
  scratch.assign(static_cast<std::size_t>(count), 0);
  if (offset < present_.size()) {
    std::memcpy(scratch.data(), present_.data() + offset,
                static_cast<std::size_t>(present_.size() - offset));
  }
  return scratch;
}

bool isIconImageDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::uint64_t colorTableEntries(int bits, std::uint32_t colorsUsed) {
  const std::uint64_t full = bits <= 8 ? std::uint64_t{1} << bits : 0;
  // A count below the full table shortens it, as the desktop's own reader of icon images
  // takes it; a count of 0, or of the whole table or more, leaves it whole.
  return colorsUsed != 0 && colorsUsed < full ? colorsUsed : full;
}

BitmapImageConfig readBitmapImageConfig(const ImageData& data, const limits::Limits& caps) {
  BitmapImageConfig config = readImageHeader(data);
  placeImageRows(config, data.length());
  if (!caps.pixelsAllowed(config.ownWidth, config.ownHeight)) {
    throw EInvalidGraphic(caps.overPixelLimitText(config.ownWidth, config.ownHeight));
  }
  config.info.bmiColors = readImageTable(data, config);
  return config;
}

bool imageCarriesAlpha(const ImageData& data, const BitmapImageConfig& config) {
  if (config.bits != 32 || config.andOffset <= config.xorOffset) return false;
  return carriesAlpha(data.held(config.xorOffset, config.andOffset - config.xorOffset));
}

}  // namespace tarvello
