// macOS icon files read: the elements the file is made of, checked against each other and
// the file before any is used, and their images decoded to RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "codecs/icns/Icns.h"
#include "image/Rgba.h"

namespace tarvello {

// One element: its code, where its header starts and its length, header included.
struct IcnsElement {
  std::uint32_t code = 0;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;

  // The element's data, after its header.
  std::span<const std::uint8_t> data(std::span<const std::uint8_t> file) const {
    return file.subspan(offset + kIcnsHeaderSize, length - kIcnsHeaderSize);
  }
};

// The elements of a file and every way their lengths do not add up.
struct IcnsLayout {
  // Whether the file opens with 'icns' and a whole header.
  bool isIcns = false;
  std::uint32_t declaredLength = 0;
  // The elements wholly inside both the file and the length its header declares, in file
  // order; the walk stops at the first that is not.
  std::vector<IcnsElement> elements;
  // Each way the lengths do not add up, worded with the values involved. A reader cannot
  // tell where the elements after such a place begin.
  std::vector<std::string> breaks;
  // Bytes of the file after the length its header declares.
  std::uint64_t trailingBytes = 0;
};

// Walks the file's elements without trusting any length: every header and length is
// checked against the file before it is used.
IcnsLayout readIcnsLayout(std::span<const std::uint8_t> file);

// The layout of a file whose lengths add up, or EInvalidGraphic kIcnsNotValid.
IcnsLayout requireIcnsLayout(std::span<const std::uint8_t> file);

// The element the image element at `index` takes its alpha from: a classic image's mask,
// or nothing.
std::optional<std::size_t> icnsMaskOf(const IcnsLayout& layout, std::size_t index);

// The image of element `index` (a Picture or Rgb24 type) as RGBA at its own size: a PNG
// stream as the PNG codec decodes it under caps, and no larger than kLargestIcnsSide on a
// side; ARGB runs and a classic image with its mask at the type's side (without a mask it
// is opaque, as other readers show it). Fails with EInvalidGraphic: kIcnsJpeg2000NotRead,
// kIcnsIndexedNotRead, kIcnsImageNotValid for data that is not what its type holds, or the
// PNG codec's own message of a size over a limit.
RgbaImage decodeIcnsImage(std::span<const std::uint8_t> file, const IcnsLayout& layout,
                          std::size_t index, const limits::Limits& caps);

// The pixels a decode of element `index` makes: a PNG stream's own size, else the type's
// side squared; nothing for an element that holds no image or a PNG without a header.
std::optional<std::int64_t> icnsDecodedPixels(std::span<const std::uint8_t> file,
                                              const IcnsElement& element);

// Every side of the file's images once, each as RGBA, in the order the file first gives
// each side: the first element of that side that can be decoded (JPEG 2000 and indexed
// images are passed over). Fails with EInvalidGraphic kIcnsNotValid when the lengths do not
// add up, with the decoding's failure for a damaged image, and, when no image can be read,
// with why.
std::vector<RgbaImage> decodeIcnsPictures(std::span<const std::uint8_t> file,
                                          const limits::Limits& caps);

}  // namespace tarvello
