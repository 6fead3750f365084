// Icon files made field by field for tests: the directory, bitmap image data and PNG
// image data, every field open to a bad value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/Gdi.h"

namespace tarvello::test {

// An icon image's data in the bitmap layout: a 40-byte (or longer) header, a colour
// table, the XOR rows and the AND rows, both bottom row first. Pixels are given top row
// first; biHeight is twice the height unless set outright.
class DibImage {
 public:
  DibImage(int width, int height, int bits);

  // The table, padded with black to 2^bits entries at 8 bits or less.
  DibImage& colors(std::vector<RGBQUAD> table);
  // A colour index at 8 bits or less; above, 0xAARRGGBB (the alpha byte is the fourth
  // byte of a 32-bit pixel, 16 bits keep 5 bits of each channel).
  DibImage& pixel(int x, int y, std::uint32_t value);
  DibImage& fill(std::uint32_t value);
  // Sets the pixel's AND bit (transparent).
  DibImage& transparent(int x, int y);
  // A header of this many bytes; those past the 40th are zero.
  DibImage& headerSize(std::uint32_t size);
  DibImage& heightField(std::int32_t value);
  DibImage& bitCount(std::uint16_t value);
  DibImage& compression(std::uint32_t value);

  int width() const { return width_; }
  int height() const { return height_; }
  std::vector<std::uint8_t> build() const;

 private:
  int width_;
  int height_;
  int bits_;
  std::uint32_t headerSize_ = 40;
  std::optional<std::int32_t> heightField_;
  std::optional<std::uint16_t> bitCountField_;
  std::uint32_t compression_ = BI_RGB;
  std::vector<RGBQUAD> colors_;
  std::vector<std::uint32_t> pixels_;
  std::vector<bool> transparent_;
};

// One directory entry and the image data it points at.
struct IcoEntry {
  std::uint8_t width = 32;
  std::uint8_t height = 32;
  std::uint8_t colorCount = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 0;
  std::vector<std::uint8_t> data;
  // dwBytesInRes and dwImageOffset as stored, when they are not the data's own.
  std::optional<std::uint32_t> bytesInRes;
  std::optional<std::uint32_t> imageOffset;
};

// A whole icon file: the header, one directory entry per image, then each image's data
// in turn.
class IcoBuilder {
 public:
  IcoBuilder& reserved(std::uint16_t value);
  IcoBuilder& type(std::uint16_t value);
  // An idCount other than the number of entries given.
  IcoBuilder& count(std::uint16_t value);
  IcoBuilder& entry(IcoEntry value);
  // An entry of the image's own size (below 256) over its data.
  IcoBuilder& image(const DibImage& dib, std::uint8_t colorCount = 0);

  std::vector<std::uint8_t> build() const;

 private:
  std::uint16_t reserved_ = 0;
  std::uint16_t type_ = 1;
  std::optional<std::uint16_t> count_;
  std::vector<IcoEntry> entries_;
};

// A PNG stream (8-bit RGBA, stored without compression) of 0xAARRGGBB pixels given top
// row first; interlaced, its pixels come in the seven passes of Adam7.
std::vector<std::uint8_t> pngStream(int width, int height, const std::vector<Argb>& pixels,
                                    bool interlaced = false);

// A PNG stream whose header claims another size, its checksum made to match.
std::vector<std::uint8_t> pngClaimingSize(std::vector<std::uint8_t> png, std::uint32_t width,
                                          std::uint32_t height);

}  // namespace tarvello::test
