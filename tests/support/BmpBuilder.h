// Bitmap files made field by field for tests, with every field open to a bad value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Gdi.h"

namespace tarvello::test {

// A colour-table entry from red, green and blue.
RGBQUAD rgbEntry(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// How a read ends: "ok", or the failure's kind with its message, or with its code for
// EOSError and EOutOfResources ("EReadError: Stream read error", "EOSError 12").
std::string readOutcome(const std::function<void()>& read);

// How TBitmap's reading of these bytes ends, in the words of readOutcome.
std::string loadOutcome(const std::vector<std::uint8_t>& bytes);

// Every pixel of a surface as 0xAARRGGBB, rows from the top of the picture.
std::vector<std::vector<Argb>> pictureRows(const Surface& surface);

// A whole bitmap file: BmpBuilder().header(40).width(5).height(3).bits(8).clrUsed(16)...
// Fields left alone take the values of a plain, valid file; bfSize and bfOffBits follow
// what was given unless set outright.
class BmpBuilder {
 public:
  BmpBuilder& type(std::uint16_t value);
  BmpBuilder& offBits(std::uint32_t value);
  // 12 gives the core header (unsigned 16-bit sides, 3-byte colour entries); any other
  // size an info header of that many bytes, bytes past the 40th zero except the masks.
  BmpBuilder& header(std::uint32_t size);
  BmpBuilder& width(std::int32_t value);
  BmpBuilder& height(std::int32_t value);
  BmpBuilder& planes(std::uint16_t value);
  BmpBuilder& bits(std::uint16_t value);
  BmpBuilder& compression(std::uint32_t value);
  BmpBuilder& sizeImage(std::uint32_t value);
  BmpBuilder& resolution(std::int32_t x, std::int32_t y);
  BmpBuilder& clrUsed(std::uint32_t value);
  BmpBuilder& clrImportant(std::uint32_t value);
  // Red, green and blue masks: 12 bytes after a 40-byte header, or bytes 40..51 of a
  // larger one.
  BmpBuilder& masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
  BmpBuilder& colors(std::vector<RGBQUAD> table);
  // Unused bytes between the colour table and the pixels.
  BmpBuilder& gap(std::size_t count);
  BmpBuilder& pixels(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> build() const;

 private:
  std::uint16_t type_ = 0x4D42;
  std::optional<std::uint32_t> offBits_;
  std::uint32_t headerSize_ = 40;
  std::int32_t width_ = 1;
  std::int32_t height_ = 1;
  std::uint16_t planes_ = 1;
  std::uint16_t bits_ = 24;
  std::uint32_t compression_ = BI_RGB;
  std::uint32_t sizeImage_ = 0;
  std::int32_t xPels_ = 0;
  std::int32_t yPels_ = 0;
  std::uint32_t clrUsed_ = 0;
  std::uint32_t clrImportant_ = 0;
  std::optional<std::array<std::uint32_t, 3>> masks_;
  std::vector<RGBQUAD> colors_;
  std::size_t gap_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace tarvello::test
