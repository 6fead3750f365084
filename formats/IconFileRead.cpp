#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/PixelLayout.h"
#include "codecs/ico/BitmapImage.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/ico/MaskBits.h"
#include "codecs/png/Png.h"
#include "formats/IconFile.h"
#include "graphics/Display.h"
#include "image/Sampling.h"
#include "io/ByteReader.h"
#include "io/ByteSource.h"

namespace tarvello {

namespace {

// A pixel of half opacity or more shows more of itself than of what lies under it, so
// the mask counts it opaque.
constexpr std::uint8_t kOpaqueAlphaThreshold = 128;

[[noreturn]] void invalidIcon() { throw EInvalidGraphic(kIconImageNotValid); }

struct DisplayFacts {
  int depth;
  std::int64_t colorCeiling;
};

DisplayFacts askDisplay() {
  std::unique_ptr<DeviceContext> dc = GetDC();
  int planes = GetDeviceCaps(*dc, PLANES);
  int bits = GetDeviceCaps(*dc, BITSPIXEL);
  ReleaseDC(std::move(dc));
  return DisplayFacts{planes * bits, iconColorCeiling(planes, bits)};
}

// The two ways an image says which pixels are transparent.
struct Transparency {
  // Opacity bytes of the image's own size, top row first; empty when the image has none.
  std::vector<std::uint8_t> alpha;
  // The AND rows, bottom row first, when the transparency comes from them.
  std::span<const std::uint8_t> andRows;
};

// The colour picture stretched to the entry's size, the mask and the opacity, made into
// the icon's picture.
std::unique_ptr<IconPicture> assemble(const Surface& ownColor, Transparency transparency, int width,
                                      int height) {
  const int ownWidth = ownColor.width();
  const int ownHeight = ownColor.height();
  std::unique_ptr<Surface> color = CreateCompatibleBitmap(width, height);
  StretchBlt(*color, 0, 0, width, height, ownColor, 0, 0, ownWidth, ownHeight, SRCCOPY);
  std::unique_ptr<Surface> mask = CreateBitmap(width, height);

  std::vector<std::uint8_t> alpha;
  if (!transparency.alpha.empty()) {
    alpha = sampledPlane(transparency.alpha, ownWidth, ownHeight, width, height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = mask->scanLine(y);
      const std::uint8_t* a = alpha.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        if (a[x] < kOpaqueAlphaThreshold) setMaskBit(row, static_cast<std::uint64_t>(x));
      }
    }
    // Opacity that is full everywhere says nothing the mask does not.
    if (std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 255; })) {
      alpha.clear();
    }
  } else {
    BITMAPINFO maskInfo;
    maskInfo.bmiHeader.biWidth = ownWidth;
    maskInfo.bmiHeader.biHeight = ownHeight;
    maskInfo.bmiHeader.biBitCount = 1;
    maskInfo.bmiHeader.biSizeImage = static_cast<std::uint32_t>(transparency.andRows.size());
    maskInfo.bmiHeader.biClrUsed = 2;
    maskInfo.bmiHeader.biClrImportant = 2;
    maskInfo.bmiColors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    std::unique_ptr<Surface> ownMask = CreateDIBSection(maskInfo);
    std::memcpy(ownMask->bits(), transparency.andRows.data(),
                std::min(ownMask->byteSize(), transparency.andRows.size()));
    StretchBlt(*mask, 0, 0, width, height, *ownMask, 0, 0, ownWidth, ownHeight, SRCCOPY);
  }
  // Colour and mask were made at one size and the opacity stretched to it: always an icon.
  return CreateIcon(std::move(color), std::move(mask), std::move(alpha));
}

bool storageFits(std::int64_t width, std::int64_t height, int bitsPerPixel, int depth) {
  return limits::storageAllowed(width, height, bitsPerPixel) &&
         limits::storageAllowed(width, height, std::max(depth, 1));
}

// The header of 32-bit blue-green-red-alpha rows, the layout PNG pixels are read into.
BITMAPINFO bgraDescription(int width, int height) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(static_cast<std::size_t>(width) * 4 *
                                                          static_cast<std::size_t>(height));
  return info;
}

// A PNG image at its own size, read a row at a time straight into the icon's colour
// picture and mask, with each run of rows alike made once and shared: a stream of a few
// kilobytes may inflate to a 4096 x 4096 picture, which then costs the rows that differ,
// and those may hold no more pixels than the stream's size allows. The pixels are the ones
// decoding the whole image into a 32-bit picture and copying it would give.
std::unique_ptr<IconPicture> decodeOwnSizePng(const ImageData& data, int width, int height) {
  const std::unique_ptr<RowSource> rows =
      pngRows(data.present(), data.length(), limits::Limits::inForce());
  std::unique_ptr<Surface> color = CreateCompatibleBitmap(width, height);
  std::unique_ptr<Surface> mask = CreateBitmap(width, height);
  pixels::RowConverter converter(pixels::Layout::of(bgraDescription(width, height)),
                                 surfaceLayout(*color));
  const std::uint64_t dataBytes = data.present().size();
  const std::int64_t allowed = limits::distinctRowPixelsAllowed(dataBytes);
  std::int64_t kept = 0;
  const auto keep = [&] {
    kept += width;
    if (kept > allowed)
      throw EInvalidGraphic(limits::overDistinctRowsText(width, height, dataBytes));
  };

  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> rgba(rowBytes);
  std::vector<std::uint8_t> following(rowBytes);
  std::vector<std::uint8_t> bgra(rowBytes);
  std::vector<std::uint8_t> maskLine(mask->stride());
  // Filled only once a pixel is less than opaque: full opacity everywhere says nothing the
  // mask does not, and is dropped.
  std::vector<std::uint8_t> alpha;
  int y = 0;
  int same = rows->next(rgba.data());
  while (y < height) {
    int end = y + same;
    same = 0;
    while (end < height) {
      const int more = rows->next(following.data());
      if (following != rgba) {
        same = more;
        break;
      }
      end += more;
    }
    keep();
    bool anyMasked = false;
    bool allOpaque = true;
    std::fill(maskLine.begin(), maskLine.end(), std::uint8_t{0});
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(x) * 4;
      std::uint8_t* out = bgra.data() + static_cast<std::size_t>(x) * 4;
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
      if (in[3] < kOpaqueAlphaThreshold) {
        setMaskBit(maskLine.data(), static_cast<std::uint64_t>(x));
        anyMasked = true;
      }
      allOpaque = allOpaque && in[3] == 255;
    }
    if (!allOpaque && alpha.empty()) {
      alpha.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    }
    if (!alpha.empty()) {
      for (int row = y; row < end; ++row) {
        std::uint8_t* a = alpha.data() + static_cast<std::size_t>(row) * width;
        for (int x = 0; x < width; ++x) a[x] = rgba[static_cast<std::size_t>(x) * 4 + 3];
      }
    }
    if (end - y == 1) {
      converter.convert(bgra.data(), 0, color->scanLine(y), 0, width);
      if (anyMasked) std::copy(maskLine.begin(), maskLine.end(), mask->scanLine(y));
    } else {
      std::vector<std::uint8_t> line(color->stride(), 0);
      converter.convert(bgra.data(), 0, line.data(), 0, width);
      const int colorPattern = color->addPattern(std::move(line));
      const int maskPattern = anyMasked ? mask->addPattern(maskLine) : 0;
      for (int row = y; row < end; ++row) {
        color->shareRow(row, colorPattern);
        mask->shareRow(row, maskPattern);
      }
    }
    y = end;
    rgba.swap(following);
  }
  return CreateIcon(std::move(color), std::move(mask), std::move(alpha));
}

std::unique_ptr<IconPicture> decodePngImage(const ImageData& data, int width, int height) {
  // A PNG read at its own size whose sides the cap refuses is named as that cap, before
  // storage of that size is weighed, as the RGBA reader of entries names it.
  if (const std::optional<PngHeader> header = readPngHeader(data.present())) {
    const std::int64_t side = limits::Limits::inForce().maxPngSide;
    const bool ownSize = header->width == static_cast<std::uint32_t>(width) &&
                         header->height == static_cast<std::uint32_t>(height);
    if (ownSize && (header->width > side || header->height > side)) {
      throw EInvalidGraphic(limits::overSideLimitText(header->width, header->height, side));
    }
  }
  // Decoded straight to the entry's size: what is made follows the icon, not the PNG.
  if (!storageFits(width, height, 32, askDisplay().depth)) throw EOutOfResources(ENOMEM);
  const std::optional<PngHeader> header = readPngHeader(data.present());
  if (header && header->width == static_cast<std::uint32_t>(width) &&
      header->height == static_cast<std::uint32_t>(height)) {
    return decodeOwnSizePng(data, width, height);
  }
  RgbaImage png =
      decodePng(data.present(), data.length(), limits::Limits::inForce(), width, height);

  const BITMAPINFO info = bgraDescription(png.width, png.height);
  const std::size_t stride = static_cast<std::size_t>(png.width) * 4;
  std::vector<std::uint8_t> bgra(stride * png.height);
  Transparency transparency;
  transparency.alpha.resize(static_cast<std::size_t>(png.width) * png.height);
  for (int y = 0; y < png.height; ++y) {
    const std::uint8_t* in = png.rgba.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = bgra.data() + static_cast<std::size_t>(png.height - 1 - y) * stride;
    std::uint8_t* alpha = transparency.alpha.data() + static_cast<std::size_t>(y) * png.width;
    for (int x = 0; x < png.width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
      alpha[x] = in[3];
    }
  }
  std::unique_ptr<Surface> color = CreateDIBitmap(info, bgra.data(), bgra.size());
  // A PNG's alpha channel is its transparency even where it is zero throughout.
  return assemble(*color, std::move(transparency), width, height);
}

// Which of the image's own columns and rows each pixel of the entry's size shows: the pick
// StretchBlt makes, so reading only these gives the pixels that decoding the whole image
// and stretching it would.
struct ImageSampling {
  std::vector<std::int64_t> columns;
  std::vector<std::int64_t> rows;

  // Where the own colour row and mask row that row y of the entry (counted from the top)
  // shows begin.
  std::uint64_t xorRowAt(const BitmapImageConfig& config, int y) const {
    return config.xorRowAt(rows[static_cast<std::size_t>(y)]);
  }
  std::uint64_t andRowAt(const BitmapImageConfig& config, int y) const {
    return config.andRowAt(rows[static_cast<std::size_t>(y)]);
  }
};

// The sampled pixels of one colour row: whole bytes of 8 bits or more, else indexes.
void sampleColorRow(const ImageData& data, std::uint64_t xorRow, int bits,
                    const std::vector<std::int64_t>& columns, std::uint8_t* color) {
  const std::size_t pixelBytes = bits >= 8 ? static_cast<std::size_t>(bits / 8) : 0;
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const auto column = static_cast<std::uint64_t>(columns[x]);
    if (pixelBytes > 0) {
      for (std::size_t k = 0; k < pixelBytes; ++k) {
        color[x * pixelBytes + k] = data.at(xorRow + column * pixelBytes + k);
      }
    } else {
      const std::uint64_t bit = column * static_cast<std::uint64_t>(bits);
      const int shift = 8 - bits - static_cast<int>(bit % 8);
      pixels::setIndexAt(
          color, bits, static_cast<int>(x),
          static_cast<std::uint8_t>((data.at(xorRow + bit / 8) >> shift) & ((1 << bits) - 1)));
    }
  }
}

// The colour rows and mask rows at the entry's size, bottom row first as in the file.
struct SampledRows {
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;
};

// Only the pixels the entry's size shows are read, straight from the file: a header may
// claim a picture of gigabytes in a file of a few bytes, and what is made stays the
// entry's size.
SampledRows sampleRows(const ImageData& data, const BitmapImageConfig& config,
                       const ImageSampling& sampling, int width, int height) {
  const auto colorStride = static_cast<std::size_t>(limits::rowStride(width, config.bits));
  const auto maskStride = static_cast<std::size_t>(limits::rowStride(width, 1));
  SampledRows sampled;
  sampled.color.resize(colorStride * static_cast<std::size_t>(height));
  sampled.mask.resize(maskStride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::size_t outRow = static_cast<std::size_t>(height - 1 - y);
    sampleColorRow(data, sampling.xorRowAt(config, y), config.bits, sampling.columns,
                   sampled.color.data() + outRow * colorStride);
    const MaskRow andBits(data.held(sampling.andRowAt(config, y), config.andStride));
    std::uint8_t* mask = sampled.mask.data() + outRow * maskStride;
    for (int x = 0; x < width; ++x) {
      const auto column = static_cast<std::uint64_t>(sampling.columns[static_cast<std::size_t>(x)]);
      if (andBits.set(column)) setMaskBit(mask, static_cast<std::uint64_t>(x));
    }
  }
  return sampled;
}

// The opacity of a 32-bit image at the entry's size, top row first. A pixel cut off by the
// end of the file is opaque black, as it is at every other depth.
std::vector<std::uint8_t> sampleAlpha(const ImageData& data, const BitmapImageConfig& config,
                                      const ImageSampling& sampling, int width, int height) {
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint64_t xorRow = sampling.xorRowAt(config, y);
    std::uint8_t* out =
        alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const auto column = static_cast<std::uint64_t>(sampling.columns[static_cast<std::size_t>(x)]);
      const std::uint64_t at = xorRow + column * 4 + 3;
      out[x] = data.holds(at) ? data.at(at) : 255;
    }
  }
  return alpha;
}

std::unique_ptr<IconPicture> decodeBitmapImage(const ImageData& data, int width, int height) {
  const BitmapImageConfig config = readBitmapImageConfig(data, limits::Limits::inForce());
  if (!storageFits(width, height, config.bits, askDisplay().depth)) throw EOutOfResources(ENOMEM);

  const ImageSampling sampling{sampledLines(config.ownWidth, width),
                               sampledLines(config.ownHeight, height)};
  SampledRows sampled = sampleRows(data, config, sampling, width, height);
  const std::vector<std::uint8_t>& colorRows = sampled.color;
  BITMAPINFO info = config.info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(colorRows.size());
  std::unique_ptr<Surface> color = CreateDIBitmap(info, colorRows.data(), colorRows.size());

  Transparency transparency;
  if (imageCarriesAlpha(data, config)) {
    transparency.alpha = sampleAlpha(data, config, sampling, width, height);
  } else {
    transparency.andRows = sampled.mask;
  }
  return assemble(*color, std::move(transparency), width, height);
}

}  // namespace

std::size_t chooseIconEntry(std::span<const std::uint8_t> file, std::size_t count, int targetWidth,
                            int targetHeight, std::int64_t colorCeiling) {
  std::size_t best = 0;
  ICONDIRENTRY bestEntry = readIconEntry(file, 0);
  std::int64_t bestValue = bestEntry.colorValue();
  // Nearer on a side, or as near and not larger than the target, or as near and no
  // larger than the best: an entry that overshoots replaces only one that overshoots
  // at least as far.
  auto closerSide = [](int now, int old, int target) {
    int dNew = now - target;
    int dOld = old - target;
    return std::abs(dNew) <= std::abs(dOld) && (dNew <= 0 || dNew <= dOld);
  };
  auto beatsBest = [&](const ICONDIRENTRY& entry) {
    std::int64_t value = entry.colorValue();
    if (value > colorCeiling || value < bestValue) return false;
    return closerSide(entry.width(), bestEntry.width(), targetWidth) &&
           closerSide(entry.height(), bestEntry.height(), targetHeight);
  };
  // A directory may claim up to 65535 entries in a file that holds a few. Those wholly
  // past its end all read as zeros, and an entry identical to the best one replaces it,
  // so the first of them decides for them all: if it wins, the last one does.
  const std::size_t inFile =
      file.size() <= kIconDirSize
          ? 0
          : (file.size() - kIconDirSize + kIconDirEntrySize - 1) / kIconDirEntrySize;
  for (std::size_t i = 1; i < std::min(count, inFile); ++i) {
    ICONDIRENTRY entry = readIconEntry(file, i);
    if (!beatsBest(entry)) continue;
    best = i;
    bestEntry = entry;
    bestValue = entry.colorValue();
  }
  if (count > std::max<std::size_t>(inFile, 1) && beatsBest(ICONDIRENTRY{})) best = count - 1;
  return best;
}

std::unique_ptr<IconPicture> decodeIconImage(std::span<const std::uint8_t> file,
                                             const ICONDIRENTRY& entry, int width, int height) {
  if (entry.dwBytesInRes == 0 || entry.dwBytesInRes > kMaxImageBytes) invalidIcon();
  ImageData data(file, entry.dwImageOffset, entry.dwBytesInRes);
  if (hasPngSignature(data.present())) return decodePngImage(data, width, height);
  return decodeBitmapImage(data, width, height);
}

DecodedIcon decodeIconFile(std::span<const std::uint8_t> file, int requestedWidth,
                           int requestedHeight) {
  ByteReader reader(file);
  reader.skip(2);
  const std::uint16_t type = reader.u16();
  const std::uint16_t count = reader.u16();

  DecodedIcon decoded;
  if (type == kIconTypeStock) {
    decoded.picture = LoadIconA(IDI_APPLICATION).clone();
    return decoded;
  }
  if (type != kIconTypeIcon || count == 0) invalidIcon();

  int targetWidth = requestedWidth;
  int targetHeight = requestedHeight;
  if (targetWidth == 0 && targetHeight == 0) {
    targetWidth = GetSystemMetrics(SM_CXICON);
    targetHeight = GetSystemMetrics(SM_CYICON);
  }
  const std::size_t chosen =
      chooseIconEntry(file, count, targetWidth, targetHeight, askDisplay().colorCeiling);
  const ICONDIRENTRY entry = readIconEntry(file, chosen);
  decoded.picture = decodeIconImage(file, entry, entry.width(), entry.height());
  decoded.knownWidth = entry.width();
  decoded.knownHeight = entry.height();
  return decoded;
}

DecodedIcon decodeChosenIconEntry(std::span<const std::uint8_t> file, const EntryChoice& choice) {
  const std::optional<IconDirectory> directory = listIconEntries(file);
  if (!directory) invalidIcon();
  const EntryFacts& chosen = directory->entries[resolveEntryChoice(directory->entries, choice)];
  if (!chosen.imageSize) invalidIcon();
  // The chosen image is made at its own size, so a header claiming a size its bytes cannot
  // fill would cost that size for nothing.
  checkIconEntryHeld(file, chosen.entry, limits::Limits::inForce());
  DecodedIcon decoded;
  decoded.picture =
      decodeIconImage(file, chosen.entry, chosen.imageSize->width, chosen.imageSize->height);
  decoded.knownWidth = chosen.imageSize->width;
  decoded.knownHeight = chosen.imageSize->height;
  return decoded;
}

std::vector<std::uint8_t> readChosenIconEntry(ByteSource& source, const EntryChoice& choice,
                                              const limits::Limits& caps) {
  IconFileReader reader(source, caps);
  const std::span<const std::uint8_t> head = reader.head();
  // The same refusals, in the same order, as an icon read whole and then decoded.
  if (head.size() < kIconDirSize) throw EReadError();
  if (iconFileType(head) > kIconTypeIcon) invalidIcon();
  const std::optional<IconDirectory> directory = listIconEntries(reader);
  if (!directory) invalidIcon();
  const EntryFacts& chosen = directory->entries[resolveEntryChoice(directory->entries, choice)];
  const ICONDIRENTRY& entry = chosen.entry;
  // Data whose size or length the decoder would refuse is not read at all.
  if (!chosen.imageSize || entry.dwBytesInRes == 0 || entry.dwBytesInRes > kMaxImageBytes) {
    invalidIcon();
  }
  const EntryData data = reader.data(entry);

  constexpr std::uint32_t kDataOffset = kIconDirSize + kIconDirEntrySize;
  std::vector<std::uint8_t> file;
  file.reserve(kDataOffset + data.bytes.size());
  putU16(file, 0);
  putU16(file, kIconTypeIcon);
  putU16(file, 1);
  file.insert(file.end(), {entry.bWidth, entry.bHeight, entry.bColorCount, entry.bReserved});
  putU16(file, entry.wPlanes);
  putU16(file, entry.wBitCount);
  // The length stays the one claimed: bytes the file does not hold of it read as zeros
  // here as they did there, and a claim it cannot back is refused in the same words.
  putU32(file, entry.dwBytesInRes);
  putU32(file, kDataOffset);
  file.insert(file.end(), data.bytes.begin(), data.bytes.end());
  return file;
}

}  // namespace tarvello
