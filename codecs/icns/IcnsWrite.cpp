#include "codecs/icns/IcnsWrite.h"

#include <limits>

#include "base/Errors.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsRuns.h"
#include "codecs/png/PngWrite.h"

namespace tarvello {

namespace {

void putNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

std::vector<std::uint8_t> packChannels(const RgbaImage& picture, bool it32, bool literalFirstRun) {
  std::vector<std::uint8_t> out;
  if (it32) out.assign(kIt32Prefix, 0);
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    packIcnsChannel(picture.rgba.data() + channel, count, 4, out, literalFirstRun && channel == 0);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> packIcnsRgb(const RgbaImage& picture, bool it32) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  const std::size_t plain = static_cast<std::size_t>(picture.width) * picture.height * 3 +
                            (it32 ? kIt32Prefix : 0);
  std::vector<std::uint8_t> packed = packChannels(picture, it32, false);
  // Readers take data of exactly three bytes a pixel as stored plainly; a first repeat
  // written longer moves the runs two bytes off that length. Runs can only come to it when
  // they hold at least one repeat, so there is always one to lengthen.
  if (packed.size() == plain) packed = packChannels(picture, it32, true);
  return packed;
}

std::vector<std::uint8_t> icnsMask(const RgbaImage& picture) {
  const std::size_t count = picture.rgba.size() / 4;
  std::vector<std::uint8_t> mask(count);
  for (std::size_t i = 0; i < count; ++i) mask[i] = picture.rgba[4 * i + 3];
  return mask;
}

std::vector<IcnsChunk> encodeIcnsElements(const RgbaImage& picture) {
  const std::span<const std::uint32_t> codes = icnsCodesForSide(picture.width);
  if (codes.empty() || picture.width != picture.height) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  std::vector<IcnsChunk> chunks;
  std::vector<std::uint8_t> png;
  for (const std::uint32_t code : codes) {
    const IcnsStorage storage = icnsType(code)->storage;
    if (storage == IcnsStorage::Rgb24) {
      chunks.push_back({code, packIcnsRgb(picture, code == icnsCode("it32"))});
    } else if (storage == IcnsStorage::Mask8) {
      chunks.push_back({code, icnsMask(picture)});
    } else {
      // Nothing pins a macOS icon's bytes, and its 1024 element's compression is most of
      // the time it takes to make, so it is compressed with the faster library.
      if (png.empty()) png = encodePng(picture, PngDeflater::Libdeflate);
      chunks.push_back({code, png});
    }
  }
  return chunks;
}

std::vector<std::uint8_t> assembleIcns(const std::vector<IcnsChunk>& chunks) {
  const std::uint64_t tocLength = kIcnsHeaderSize + std::uint64_t{8} * chunks.size();
  std::uint64_t total = kIcnsHeaderSize + tocLength;
  for (const IcnsChunk& chunk : chunks) total += kIcnsHeaderSize + chunk.data.size();
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  std::vector<std::uint8_t> file;
  file.reserve(total);
  putNumber(file, kIcnsMagic);
  putNumber(file, static_cast<std::uint32_t>(total));
  putNumber(file, kIcnsToc);
  putNumber(file, static_cast<std::uint32_t>(tocLength));
  for (const IcnsChunk& chunk : chunks) {
    putNumber(file, chunk.code);
    putNumber(file, static_cast<std::uint32_t>(kIcnsHeaderSize + chunk.data.size()));
  }
  for (const IcnsChunk& chunk : chunks) {
    putNumber(file, chunk.code);
    putNumber(file, static_cast<std::uint32_t>(kIcnsHeaderSize + chunk.data.size()));
    file.insert(file.end(), chunk.data.begin(), chunk.data.end());
  }
  return file;
}

}  // namespace tarvello
