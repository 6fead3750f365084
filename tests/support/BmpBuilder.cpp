/*
 * Test helpers that build BMP files byte by byte and report how reading them ends. BmpBuilder's
 * setters only store fields and return the builder for chaining. build() then assembles the file
 * header, the info header, any masks, the palette, a gap and the pixels in that order. loadOutcome
 * feeds such bytes to TBitmap, and readOutcome turns the result or the exception into a string
 * that tests compare.
 */
#include "support/BmpBuilder.h"

#include <utility>

#include "formats/Bitmap.h"
#include "base/Errors.h"
#include "support/ByteBuilder.h"

namespace tarvello::test {

// RGBQUAD stores blue first, so the arguments are reordered; the reserved byte is 0.
RGBQUAD rgbEntry(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return RGBQUAD{blue, green, red, 0};
}

// The string names the class caught, plus its message or error code. Other Exception subclasses
// report as unexpected; non-Exception throws propagate.
std::string readOutcome(const std::function<void()>& read) {
  try {
    read();
    return "ok";
  } catch (const EReadError& e) {
    return std::string("EReadError: ") + e.what();
  } catch (const EInvalidGraphic& e) {
    return std::string("EInvalidGraphic: ") + e.what();
  } catch (const EOSError& e) {
    return "EOSError " + std::to_string(e.errorCode());
  } catch (const EOutOfResources& e) {
    return "EOutOfResources " + std::to_string(e.errorCode());
  } catch (const Exception& e) {
    return std::string("unexpected: ") + e.what();
  }
}

// The stream and bitmap live only inside the lambda, so each call reads the bytes afresh.
std::string loadOutcome(const std::vector<std::uint8_t>& bytes) {
  return readOutcome([&] {
    MemoryStream stream(bytes);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
  });
}

std::vector<std::vector<Argb>> pictureRows(const Surface& surface) {
  std::vector<std::vector<Argb>> rows(static_cast<std::size_t>(surface.height()),
                                      std::vector<Argb>(static_cast<std::size_t>(surface.width())));
  // readRow fills width entries of the row for line y.
  for (int y = 0; y < surface.height(); ++y)
    readRow(surface, y, rows[static_cast<std::size_t>(y)].data());
  return rows;
}

BmpBuilder& BmpBuilder::type(std::uint16_t value) {
  type_ = value;
  return *this;
}

// Overrides the pixel offset that build() would otherwise compute.
BmpBuilder& BmpBuilder::offBits(std::uint32_t value) {
  offBits_ = value;
  return *this;
}

// A size of 12 selects the core header layout; any other size uses the info layout.
BmpBuilder& BmpBuilder::header(std::uint32_t size) {
  headerSize_ = size;
  return *this;
}

BmpBuilder& BmpBuilder::width(std::int32_t value) {
  width_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::height(std::int32_t value) {
  height_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::planes(std::uint16_t value) {
  planes_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::bits(std::uint16_t value) {
  bits_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::compression(std::uint32_t value) {
  compression_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::sizeImage(std::uint32_t value) {
  sizeImage_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::resolution(std::int32_t x, std::int32_t y) {
  xPels_ = x;
  yPels_ = y;
  return *this;
}

BmpBuilder& BmpBuilder::clrUsed(std::uint32_t value) {
  clrUsed_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::clrImportant(std::uint32_t value) {
  clrImportant_ = value;
  return *this;
}

BmpBuilder& BmpBuilder::masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  masks_ = std::array<std::uint32_t, 3>{red, green, blue};
  return *this;
}

BmpBuilder& BmpBuilder::colors(std::vector<RGBQUAD> table) {
  colors_ = std::move(table);
  return *this;
}

BmpBuilder& BmpBuilder::gap(std::size_t count) {
  gap_ = count;
  return *this;
}

BmpBuilder& BmpBuilder::pixels(std::vector<std::uint8_t> bytes) {
  pixels_ = std::move(bytes);
  return *this;
}

std::vector<std::uint8_t> BmpBuilder::build() const {
  const bool core = headerSize_ == 12;
  ByteBuilder info;
  info.u32(headerSize_);
  if (core) {
    // The core header has 16-bit dimensions, so values are truncated.
    info.u16(static_cast<std::uint16_t>(width_)).u16(static_cast<std::uint16_t>(height_));
    info.u16(planes_).u16(bits_);
  } else {
    info.i32(width_).i32(height_).u16(planes_).u16(bits_).u32(compression_).u32(sizeImage_);
    info.i32(xPels_).i32(yPels_).u32(clrUsed_).u32(clrImportant_);
    // A larger header holds its masks right after the 40 bytes every info header shares.
    if (headerSize_ >= 52 && masks_) {
      // Masks go before the padding, e.g. header 108: 40 shared bytes + 12 mask bytes + 56 zeros.
      for (std::uint32_t mask : *masks_) info.u32(mask);
    }
    if (info.size() < headerSize_) info.zeros(headerSize_ - info.size());
    // For a 40-byte header, masks follow the header as separate fields.
    if (headerSize_ == 40 && masks_) {
      for (std::uint32_t mask : *masks_) info.u32(mask);
    }
  }
  // Core palette entries are 3 bytes; others add the reserved byte.
  for (const RGBQUAD& entry : colors_) {
    info.u8(entry.rgbBlue).u8(entry.rgbGreen).u8(entry.rgbRed);
    if (!core) info.u8(entry.rgbReserved);
  }
  info.zeros(gap_);

  // 14 is the file header size, e.g. header 40, two colours, no gap: 14+40+8 = 62.
  const auto offBits = static_cast<std::uint32_t>(14 + info.size());
  const auto fileSize = static_cast<std::uint32_t>(offBits + pixels_.size());
  ByteBuilder file;
  file.u16(type_).u32(fileSize).u16(0).u16(0).u32(offBits_.value_or(offBits));
  file.bytes(info.build()).bytes(pixels_);
  return file.build();
}

}  // namespace tarvello::test
