/*
 * Encodes RGBA pictures as icon image data and joins the results into a whole icon or cursor file.
 * encodeIconEntry checks the picture and then hands it to one of three encoders: a 32-bit BGRA
 * bitmap followed by its AND mask, a PNG stream with colour under zero opacity cleared, or an
 * indexed bitmap built from a histogram of the visible pixels. assembleIconFile takes the encoded
 * entries as they are and checks the entry count, the hotspot count and the total size. It then
 * writes the header and one directory entry per image, with offsets that run on from the end of
 * the directory, and appends the data in the same order.
 */
#include "codecs/ico/IconAssemble.h"

#include <algorithm>
#include <cstddef>

#include "base/Errors.h"
#include "codecs/ico/Ico.h"
#include "codecs/ico/IndexedImage.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/MaskBits.h"
#include "codecs/png/PngWrite.h"
#include "io/ByteReader.h"
#include "base/Limits.h"

namespace tarvello {

namespace {

// The largest side the directory can record, stored as a size byte of 0.
constexpr int kLargestSide = 256;

// The buffer must hold exactly 4 bytes a pixel, so a 16x16 picture needs 1024 bytes; anything else
// is refused before any row is read.
bool validPicture(const RgbaImage& picture) {
  return picture.width >= 1 && picture.height >= 1 && picture.width <= kLargestSide &&
         picture.height <= kLargestSide &&
         picture.rgba.size() == static_cast<std::size_t>(picture.width) * picture.height * 4;
}

void putHeader(std::vector<std::uint8_t>& out, const RgbaImage& picture, int bitCount,
               std::uint32_t colorBytes, std::uint32_t colorsUsed) {
  putInfoHeader(out,
                iconImageHeader(picture.width, picture.height, bitCount, colorBytes, colorsUsed));
}

// The AND mask rows, bottom-up: a set bit for each pixel under `below` opacity.
void putMask(std::vector<std::uint8_t>& out, const RgbaImage& picture, std::uint8_t below) {
  // Mask rows are padded to rowStride and zeroed up front, so only transparent pixels need a bit
  // set.
  const auto stride = static_cast<std::size_t>(limits::rowStride(picture.width, 1));
  const std::size_t start = out.size();
  out.resize(start + stride * static_cast<std::size_t>(picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    // Bitmap rows are stored bottom-up: with a height of 16, picture row 0 lands in mask row 15.
    std::uint8_t* row =
        out.data() + start + static_cast<std::size_t>(picture.height - 1 - y) * stride;
    const std::uint8_t* in = picture.rgba.data() + static_cast<std::size_t>(y) * picture.width * 4;
    for (int x = 0; x < picture.width; ++x) {
      if (in[4 * x + 3] < below) setMaskBit(row, static_cast<std::uint64_t>(x));
    }
  }
}

std::vector<std::uint8_t> encodeBgra(const RgbaImage& picture) {
  // Four bytes a pixel are always whole words, so the colour rows need no padding.
  const auto stride = static_cast<std::size_t>(picture.width) * 4;
  const auto colorBytes = static_cast<std::uint32_t>(stride * picture.height);
  std::vector<std::uint8_t> out;
  // Room for the header, the colour rows and the mask, so the appends below never reallocate.
  out.reserve(kInfoHeaderSize + colorBytes +
              static_cast<std::size_t>(limits::rowStride(picture.width, 1)) * picture.height);
  // No colour table follows a 32-bit header, so the colours-used count is 0.
  putHeader(out, picture, 32, colorBytes, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    const std::uint8_t* in = picture.rgba.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = in + 4 * x;
      // A pixel with no opacity is stored as all zeros, so a reader that uses only the mask draws
      // nothing there; the others swap red and blue into BGRA order.
      if (p[3] < kBgraMaskBelow) {
        out.insert(out.end(), {0, 0, 0, 0});
      } else {
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      }
    }
  }
  // The mask follows the colour rows and uses the same threshold that zeroed them above.
  putMask(out, picture, kBgraMaskBelow);
  return out;
}

std::vector<std::uint8_t> encodeIndexed(const RgbaImage& picture, int bits) {
  const std::size_t pixelCount = static_cast<std::size_t>(picture.width) * picture.height;
  // Each visible pixel's place in the histogram; kClearKey for a transparent one.
  std::vector<std::uint32_t> keys(pixelCount, kClearKey);
  ColorHistogram histogram;
  bool anyTransparent = false;
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* p = picture.rgba.data() + 4 * i;
    // Below half opacity a pixel becomes transparent, because an indexed image has only its 1-bit
    // mask.
    if (p[3] < kIndexedMaskBelow) {
      anyTransparent = true;
    } else {
      // Alpha is dropped (passed as 0), so colours that differ only in opacity share one palette
      // entry.
      keys[i] = histogram.add(makeArgb(p[0], p[1], p[2], 0));
    }
  }
  const IndexedLayout layout = IndexedLayout::of(picture.width, picture.height, bits);
  // The buffer is sized by the layout and zero-filled before writeIndexedImage fills it.
  std::vector<std::uint8_t> out(layout.imageBytes(), 0);
  writeIndexedImage({histogram, keys.data(), anyTransparent}, layout, out.data());
  return out;
}

}  // namespace

int entryBitCount(EntryEncoding encoding) {
  switch (encoding) {
    case EntryEncoding::Indexed8:
      return 8;
    case EntryEncoding::Indexed4:
      return 4;
    // Bgra32 and Png both report 32 bits.
    default:
      return 32;
  }
}

EncodedEntry encodeIconEntry(const RgbaImage& picture, EntryEncoding encoding) {
  if (!validPicture(picture)) throw EInvalidGraphic(kBitmapImageNotValid);
  EncodedEntry entry;
  entry.width = picture.width;
  entry.height = picture.height;
  entry.bitCount = entryBitCount(encoding);
  // Only a 4-bit palette can be counted in the colour byte; 256 colours do not fit in a byte, so
  // 8-bit and 32-bit images store 0.
  entry.colorCount = encoding == EntryEncoding::Indexed4 ? 16 : 0;
  switch (encoding) {
    case EntryEncoding::Bgra32:
      entry.data = encodeBgra(picture);
      break;
    case EntryEncoding::Png: {
      // Colour hidden under no opacity is cleared, as the bitmap images store it, so the
      // same art gives the same pixels in either encoding and compresses better.
      RgbaImage cleared = picture;
      for (std::size_t i = 0; i < cleared.rgba.size(); i += 4) {
        if (cleared.rgba[i + 3] < kBgraMaskBelow) {
          std::fill_n(cleared.rgba.begin() + static_cast<std::ptrdiff_t>(i), 3, std::uint8_t{0});
        }
      }
      entry.data = encodePng(cleared);
      break;
    }
    case EntryEncoding::Indexed8:
    case EntryEncoding::Indexed4:
      entry.data = encodeIndexed(picture, entry.bitCount);
      break;
  }
  return entry;
}

std::vector<std::uint8_t> assembleIconFile(std::span<const EncodedEntry> entries,
                                           std::span<const Hotspot> cursorHotspots) {
  // Passing any hotspots makes the file a cursor.
  const bool cursor = !cursorHotspots.empty();
  // The count must fit the header's 16-bit word, and a cursor needs exactly one hotspot for each
  // entry.
  if (entries.empty() || entries.size() > 0xFFFF ||
      (cursor && cursorHotspots.size() != entries.size())) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  // Sizes and offsets are 32-bit fields, so a file of more than 0xFFFFFFFF bytes cannot be
  // described; this check also keeps the offset sum below from wrapping.
  std::uint64_t total = kIconDirSize + kIconDirEntrySize * entries.size();
  for (const EncodedEntry& entry : entries) total += entry.data.size();
  if (total > 0xFFFFFFFFu) throw EInvalidGraphic(kBitmapImageNotValid);

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  putU16(out, 0);
  putU16(out, cursor ? kIconTypeCursor : kIconTypeIcon);
  putU16(out, static_cast<std::uint16_t>(entries.size()));
  // The first image starts right after the directory: with 2 entries, at 6 + 2 * 16 = 38.
  auto offset = static_cast<std::uint32_t>(kIconDirSize + kIconDirEntrySize * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EncodedEntry& entry = entries[i];
    if (entry.width < 1 || entry.width > kLargestSide || entry.height < 1 ||
        entry.height > kLargestSide) {
      throw EInvalidGraphic(kBitmapImageNotValid);
    }
    // A size byte holds 1 to 255; 0 stands for 256.
    out.push_back(static_cast<std::uint8_t>(entry.width & 0xFF));
    // Same rule as the width: 256 & 0xFF gives 0, and 1 to 255 stay as they are.
    out.push_back(static_cast<std::uint8_t>(entry.height & 0xFF));
    out.push_back(static_cast<std::uint8_t>(entry.colorCount));
    // The reserved byte.
    out.push_back(0);
    // A cursor stores its hotspot in the two words where an icon keeps planes and bit count.
    if (cursor) {
      putU16(out, static_cast<std::uint16_t>(cursorHotspots[i].x));
      putU16(out, static_cast<std::uint16_t>(cursorHotspots[i].y));
    } else {
      putU16(out, 1);
      putU16(out, static_cast<std::uint16_t>(entry.bitCount));
    }
    putU32(out, static_cast<std::uint32_t>(entry.data.size()));
    putU32(out, offset);
    // The next image starts where this one ends.
    offset += static_cast<std::uint32_t>(entry.data.size());
  }
  // Images are appended in directory order, which is the order the offsets above assumed.
  for (const EncodedEntry& entry : entries) {
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  return out;
}

}  // namespace tarvello
