/*
 * Decodes one icon directory entry's image into straight RGBA at the size its own header gives.
 * iconImageSize reads that size from a PNG header or from a bitmap header, halving the bitmap
 * height. decodeIconEntryRgba and iconEntryRows first refuse entries whose size cannot be read or
 * whose byte count is 0 or above kMaxImageBytes, then send PNG data to the PNG decoder. Bitmap
 * data goes through readBitmapImageConfig and requireColorRowsHeld, and then bitmapRowRgba
 * converts each row, either into one whole picture or lazily through BitmapEntryRows.
 * checkIconEntryHeld runs only the colour-row check, so a short file can be refused before any
 * decoding begins.
 */
#include "codecs/ico/IconRgba.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/PixelLayout.h"
#include "codecs/ico/BitmapImage.h"
#include "codecs/ico/MaskBits.h"
#include "codecs/png/Png.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

// A bitmap image whose colour rows run past the end of its file claims a picture the file
// cannot hold; it is refused before anything of that size is made or read.
void requireColorRowsHeld(const ImageData& data, const BitmapImageConfig& config) {
  // Worked in 64 bits from the colour rows' offset: with xorOffset 40, stride 64 and height 16,
  // the file must present 1064 bytes of the entry.
  const std::uint64_t needed =
      config.xorOffset + config.xorStride * static_cast<std::uint64_t>(config.ownHeight);
  if (needed > data.present().size()) {
    throw EInvalidGraphic(
        iconImageShortText(config.ownWidth, config.ownHeight, needed, data.present().size()));
  }
}

// One colour row and its mask row (or its fourth bytes) as RGBA.
void bitmapRowRgba(const ImageData& data, const BitmapImageConfig& config,
                   const pixels::RowReader& colors, bool alpha, std::int64_t y,
                   std::vector<std::uint8_t>& scratch, std::vector<Argb>& row, std::uint8_t* out) {
  // The conversion below takes red from bits 16 to 23 of each decoded Argb, green from bits 8 to
  // 15 and blue from bits 0 to 7.
  const auto width = static_cast<std::size_t>(config.ownWidth);
  const std::uint64_t xorRow = config.xorRowAt(y);
  // The colour row is read through scratch, so the same buffer serves every row.
  colors.read(data.bytes(xorRow, config.xorStride, scratch).data(), 0,
              static_cast<int>(config.ownWidth), row.data());
  const MaskRow mask(data.held(config.andRowAt(y), config.andStride));
  for (std::size_t x = 0; x < width; ++x, out += 4) {
    out[0] = static_cast<std::uint8_t>(row[x] >> 16);
    out[1] = static_cast<std::uint8_t>(row[x] >> 8);
    out[2] = static_cast<std::uint8_t>(row[x]);
    if (alpha) {
      // With alpha, opacity is the fourth byte of each 4-byte pixel in the colour row, and a byte
      // the file does not hold reads as opaque.
      const std::uint64_t at = xorRow + 4 * x + 3;
      out[3] = data.holds(at) ? data.at(at) : 255;
    } else {
      // Without alpha, a set mask bit means fully transparent and a clear one means opaque.
      out[3] = mask.set(x) ? 0 : 255;
    }
  }
}

// A bitmap image's rows, top first, read from the file as they are asked for.
class BitmapEntryRows final : public RowSource {
 public:
  // The pixel layout and the choice between alpha and mask are settled once, here, instead of for
  // every row.
  BitmapEntryRows(const ImageData& data, const BitmapImageConfig& config)
      : data_(data),
        config_(config),
        colors_(pixels::Layout::of(config_.bits, BI_RGB, {}, &config_.info.bmiColors)),
        alpha_(imageCarriesAlpha(data_, config_)),
        row_(static_cast<std::size_t>(config_.ownWidth)) {}

  int width() const override { return static_cast<int>(config_.ownWidth); }
  int height() const override { return static_cast<int>(config_.ownHeight); }
  // Each call converts the row at y_ and moves down by one, reporting one row written.
  int next(std::uint8_t* row) override {
    bitmapRowRgba(data_, config_, colors_, alpha_, y_++, scratch_, row_, row);
    return 1;
  }

 private:
  ImageData data_;
  BitmapImageConfig config_;
  pixels::RowReader colors_;
  bool alpha_;
  std::int64_t y_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::vector<Argb> row_;
};

RgbaImage decodeBitmapRgba(const ImageData& data, const limits::Limits& caps) {
  const BitmapImageConfig config = readBitmapImageConfig(data, caps);
  // The colour-row check comes before the storage check, so a short file is reported as short
  // rather than as out of memory.
  requireColorRowsHeld(data, config);
  // The storage cap is checked at 32 bits a pixel, the RGBA size about to be allocated.
  if (!caps.storageAllowed(config.ownWidth, config.ownHeight, 32)) {
    throw EOutOfResources(ENOMEM);
  }
  RgbaImage image;
  image.width = static_cast<int>(config.ownWidth);
  image.height = static_cast<int>(config.ownHeight);
  const auto width = static_cast<std::size_t>(image.width);
  image.rgba.resize(width * static_cast<std::size_t>(image.height) * 4);

  const pixels::RowReader colors(
      pixels::Layout::of(config.bits, BI_RGB, {}, &config.info.bmiColors));
  const bool alpha = imageCarriesAlpha(data, config);
  std::vector<std::uint8_t> scratch;
  std::vector<Argb> row(width);
  // Each row is written straight into its place in the picture, top first.
  for (int y = 0; y < image.height; ++y) {
    bitmapRowRgba(data, config, colors, alpha, y, scratch, row,
                  image.rgba.data() + static_cast<std::size_t>(y) * width * 4);
  }
  return image;
}

}  // namespace

std::optional<ImageSize> iconImageSize(std::span<const std::uint8_t> file,
                                       const ICONDIRENTRY& entry) {
  // An offset at or past the end of the file leaves no header to read.
  if (entry.dwImageOffset >= file.size()) return std::nullopt;
  const std::span<const std::uint8_t> data = file.subspan(entry.dwImageOffset);
  // A PNG signature decides the format; everything else is read as a bitmap header.
  if (hasPngSignature(data)) {
    const std::optional<PngHeader> header = readPngHeader(data);
    // A side of 0, or one above 0x7FFFFFFF that would not fit an int, gives no size.
    if (!header || header->width == 0 || header->height == 0 || header->width > 0x7FFFFFFF ||
        header->height > 0x7FFFFFFF) {
      return std::nullopt;
    }
    return ImageSize{static_cast<int>(header->width), static_cast<int>(header->height)};
  }
  try {
    ByteReader reader(data);
    // Skips the header's 4-byte size field; width and height are then read as signed 32-bit
    // values.
    reader.skip(4);
    const std::int32_t width = reader.i32();
    const std::int32_t height = reader.i32();
    // The height counts the colour rows and the mask rows, so it must be at least 2; 33 halves to
    // 16 by integer division, and a negative height is refused.
    if (width <= 0 || height <= 1) return std::nullopt;
    return ImageSize{width, height / 2};
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

RgbaImage decodeIconEntryRgba(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry,
                              const limits::Limits& caps) {
  const std::optional<ImageSize> size = iconImageSize(file, entry);
  // An unreadable size and an unusable byte count fail alike, with the same message.
  if (!size || entry.dwBytesInRes == 0 || entry.dwBytesInRes > kMaxImageBytes) {
    throw EInvalidGraphic(kIconImageNotValid);
  }
  const ImageData data(file, entry.dwImageOffset, entry.dwBytesInRes);
  // The signature is checked on the bytes the file actually presents for the entry.
  if (hasPngSignature(data.present())) {
    // A side the PNG cap refuses is named as that cap, however much storage it would take.
    if (size->width > caps.maxPngSide || size->height > caps.maxPngSide) {
      throw EInvalidGraphic(limits::overSideLimitText(size->width, size->height, caps.maxPngSide));
    }
    if (!caps.storageAllowed(size->width, size->height, 32)) {
      throw EInvalidGraphic(limits::overByteLimitText(
          "Storage", static_cast<std::uint64_t>(size->width) * static_cast<std::uint64_t>(size->height) * 4,
          static_cast<std::uint64_t>(caps.maxStorageBytes)));
    }
    // The size already read from the header is passed on to decodePng.
    return decodePng(data.present(), data.length(), caps, size->width, size->height);
  }
  return decodeBitmapRgba(data, caps);
}

std::string iconImageShortText(std::int64_t width, std::int64_t height, std::uint64_t needed,
                               std::uint64_t held) {
  return "Icon image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels needs " + std::to_string(needed) + " bytes, but only " + std::to_string(held) +
         " are left in the file";
}

void checkIconEntryHeld(std::span<const std::uint8_t> file, const ICONDIRENTRY& entry,
                        const limits::Limits& caps) {
  // Entries the decoders refuse for other reasons pass here, and the decoders refuse them.
  if (entry.dwBytesInRes == 0 || entry.dwBytesInRes > kMaxImageBytes) return;
  const ImageData data(file, entry.dwImageOffset, entry.dwBytesInRes);
  // A PNG image has no colour rows to check.
  if (hasPngSignature(data.present())) return;
  std::optional<BitmapImageConfig> config;
  try {
    config = readBitmapImageConfig(data, caps);
  } catch (const EInvalidGraphic&) {
    // A header the decoder refuses is left for it to refuse in its own words.
    return;
  }
  // Only a header the config reader accepts gets this far, so stride, offset and height are known.
  requireColorRowsHeld(data, *config);
}

std::unique_ptr<RowSource> iconEntryRows(std::span<const std::uint8_t> file,
                                         const ICONDIRENTRY& entry, const limits::Limits& caps) {
  const std::optional<ImageSize> size = iconImageSize(file, entry);
  if (!size || entry.dwBytesInRes == 0 || entry.dwBytesInRes > kMaxImageBytes) {
    throw EInvalidGraphic(kIconImageNotValid);
  }
  const ImageData data(file, entry.dwImageOffset, entry.dwBytesInRes);
  // A PNG image goes straight to pngRows.
  if (hasPngSignature(data.present())) return pngRows(data.present(), data.length(), caps);
  const BitmapImageConfig config = readBitmapImageConfig(data, caps);
  requireColorRowsHeld(data, config);
  // The row source keeps its own ImageData and configuration, so nothing here needs to outlive the
  // call except the file.
  return std::make_unique<BitmapEntryRows>(data, config);
}

}  // namespace tarvello
