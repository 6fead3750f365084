/*
 * Splits a macOS icon file into its elements and decodes their images into RGBA. readIcnsLayout
 * walks the element headers from offset 8 and records each problem in breaks instead of throwing;
 * requireIcnsLayout turns any break into an error. decodeIcnsPictures then takes one element per
 * side in file order, keeps a running pixel budget, and hands each to decodeIcnsImage, which
 * chooses the decoder by the type's storage. Classic images take their alpha from a partner mask
 * element. Failures surface as EInvalidGraphic with the codec's messages, or EOutOfResources.
 */
#include "codecs/icns/IcnsRead.h"

#include <algorithm>

#include "base/Errors.h"
#include "codecs/icns/IcnsRuns.h"
#include "codecs/png/Png.h"

namespace tarvello {

namespace {

// Names an element in a break, as "element 'is32' at offset 8".
std::string atOffset(const IcnsElement& element) {
  return "element '" + icnsCodeText(element.code) + "' at offset " +
         std::to_string(element.offset);
}

// Storage for a side x side picture, refused before it is made when over the caps.
RgbaImage blankPicture(int side, const limits::Limits& caps) {
  // The pixel limit is tested before the storage one, so an oversized side gets the worded limit
  // message.
  if (!caps.pixelsAllowed(side, side)) throw EInvalidGraphic(caps.overPixelLimitText(side, side));
  if (!caps.storageAllowed(side, side, 32)) throw EOutOfResources();
  RgbaImage picture{side, side, {}};
  // Every byte starts at 0xFF, so alpha stays opaque wherever no alpha is written, as for a
  // classic image without a mask.
  picture.rgba.assign(static_cast<std::size_t>(side) * side * 4, 0xFF);
  return picture;
}

RgbaImage decodeArgb(std::span<const std::uint8_t> data, int side, const limits::Limits& caps) {
  RgbaImage picture = blankPicture(side, caps);
  const std::size_t count = static_cast<std::size_t>(side) * side;
  // Each call returns the offset after its channel, so the four channels are read back to back.
  std::size_t at = 4;  // past 'ARGB'
  // The channels come alpha first; RGBA keeps alpha last.
  for (const std::size_t channel : {3, 0, 1, 2}) {
    at = unpackIcnsChannel(data, at, count, picture.rgba.data() + channel, 4);
  }
  return picture;
}

RgbaImage decodeClassic(std::span<const std::uint8_t> file, const IcnsLayout& layout,
                        std::size_t index, const IcnsType& type, const limits::Limits& caps) {
  std::span<const std::uint8_t> data = layout.elements[index].data(file);
  if (type.code == icnsCode("it32")) {
    // Shorter than its zero prefix cannot hold any runs.
    if (data.size() < kIt32Prefix) throw EInvalidGraphic(kIcnsImageNotValid);
    data = data.subspan(kIt32Prefix);
  }
  RgbaImage picture = blankPicture(type.side, caps);
  const std::size_t count = static_cast<std::size_t>(type.side) * type.side;
  // For side 16 that is exactly 768 bytes; data of that size is never unpacked as runs.
  if (data.size() == count * 3) {
    // Data of exactly three bytes a pixel is stored plainly, as other readers take it.
    for (std::size_t i = 0; i < count; ++i) {
      std::copy_n(data.data() + 3 * i, 3, picture.rgba.data() + 4 * i);
    }
  } else {
    std::size_t at = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      at = unpackIcnsChannel(data, at, count, picture.rgba.data() + channel, 4);
    }
  }
  // The mask is found by code anywhere in the file; bytes past count are ignored, fewer is an
  // error.
  if (const std::optional<std::size_t> mask = icnsMaskOf(layout, index)) {
    const std::span<const std::uint8_t> alpha = layout.elements[*mask].data(file);
    if (alpha.size() < count) throw EInvalidGraphic(kIcnsImageNotValid);
    for (std::size_t i = 0; i < count; ++i) picture.rgba[4 * i + 3] = alpha[i];
  }
  return picture;
}

RgbaImage decodePicture(std::span<const std::uint8_t> data, const IcnsType& type,
                        const limits::Limits& caps) {
  switch (icnsPictureFormat(data)) {
    case IcnsPictureFormat::Png: {
      limits::Limits icnsCaps = caps;
      // The caller's caps are left untouched; only this copy's side cap is lowered to the largest
      // icon side.
      icnsCaps.maxPngSide = std::min<std::int64_t>(caps.maxPngSide, kLargestIcnsSide);
      // The header's sides are weighed first, so a claim over the cap is named as such
      // whatever follows it.
      if (const std::optional<PngHeader> header = readPngHeader(data)) {
        if (header->width > icnsCaps.maxPngSide || header->height > icnsCaps.maxPngSide) {
          throw EInvalidGraphic(
              limits::overSideLimitText(header->width, header->height, icnsCaps.maxPngSide));
        }
      }
      try {
        return decodePng(data, data.size(), icnsCaps);
      } catch (const EInvalidGraphic& failure) {
        // Damage is named for this format; a size over a limit keeps its own words.
        if (failure.message() == kIconImageNotValid) throw EInvalidGraphic(kIcnsImageNotValid);
        throw;
      }
    }
    case IcnsPictureFormat::Jpeg2000: throw EInvalidGraphic(kIcnsJpeg2000NotRead);
    // ARGB data is decoded at the side the type holds, not a size read from the data.
    case IcnsPictureFormat::Argb: return decodeArgb(data, type.side, caps);
    case IcnsPictureFormat::Unknown: break;
  }
  throw EInvalidGraphic(kIcnsImageNotValid);
}

}  // namespace

IcnsLayout readIcnsLayout(std::span<const std::uint8_t> file) {
  IcnsLayout layout;
  // A file that is not an icon gives isIcns false and no breaks.
  if (!hasIcnsSignature(file)) return layout;
  layout.isIcns = true;
  layout.declaredLength = icnsNumber(file.data() + 4);
  const std::uint64_t size = file.size();
  if (layout.declaredLength < kIcnsHeaderSize) {
    layout.breaks.push_back("the header says the file is " +
                            std::to_string(layout.declaredLength) +
                            " bytes, less than the header itself");
    return layout;
  }
  // A claim past the file is a break, but the elements up to the file's real end are still listed;
  // trailing bytes are counted only when the claim fits.
  if (layout.declaredLength > size) {
    layout.breaks.push_back("the header says the file is " +
                            std::to_string(layout.declaredLength) + " bytes, it has " +
                            std::to_string(size));
  } else {
    layout.trailingBytes = size - layout.declaredLength;
  }
  const std::uint64_t end = std::min<std::uint64_t>(layout.declaredLength, size);
  std::uint64_t at = kIcnsHeaderSize;
  while (at < end) {
    // At 'at' less than 'end', so this subtraction cannot wrap.
    if (end - at < kIcnsHeaderSize) {
      layout.breaks.push_back(std::to_string(end - at) + " bytes at offset " + std::to_string(at) +
                              " are too few for an element's header");
      break;
    }
    const IcnsElement element{icnsNumber(file.data() + at), at, icnsNumber(file.data() + at + 4)};
    if (element.length < kIcnsHeaderSize) {
      layout.breaks.push_back(atOffset(element) + " says it is " + std::to_string(element.length) +
                              " bytes, less than its header");
      break;
    }
    // Compared as a difference rather than at + length, which could wrap for a huge length.
    if (element.length > end - at) {
      layout.breaks.push_back(atOffset(element) + " says it is " + std::to_string(element.length) +
                              " bytes, past the end of the file at " + std::to_string(end));
      break;
    }
    layout.elements.push_back(element);
    // Length is at least 8 here, so the walk always moves forward and ends.
    at += element.length;
  }
  return layout;
}

IcnsLayout requireIcnsLayout(std::span<const std::uint8_t> file) {
  IcnsLayout layout = readIcnsLayout(file);
  if (!layout.isIcns || !layout.breaks.empty()) throw EInvalidGraphic(kIcnsNotValid);
  return layout;
}

// Only Rgb24 elements have a mask; index must be valid, as elements is indexed unchecked.
std::optional<std::size_t> icnsMaskOf(const IcnsLayout& layout, std::size_t index) {
  const std::optional<IcnsType> type = icnsType(layout.elements[index].code);
  if (!type || type->storage != IcnsStorage::Rgb24) return std::nullopt;
  for (std::size_t i = 0; i < layout.elements.size(); ++i) {
    if (layout.elements[i].code == type->partner) return i;
  }
  return std::nullopt;
}

RgbaImage decodeIcnsImage(std::span<const std::uint8_t> file, const IcnsLayout& layout,
                          std::size_t index, const limits::Limits& caps) {
  // An index out of range throws std::out_of_range from at().
  const IcnsElement& element = layout.elements.at(index);
  const std::optional<IcnsType> type = icnsType(element.code);
  if (!type) throw EInvalidGraphic(kIcnsImageNotValid);
  switch (type->storage) {
    case IcnsStorage::Picture: return decodePicture(element.data(file), *type, caps);
    case IcnsStorage::Rgb24: return decodeClassic(file, layout, index, *type, caps);
    case IcnsStorage::Indexed: throw EInvalidGraphic(kIcnsIndexedNotRead);
    // A mask alone is no image; it is read through its Rgb24 partner.
    case IcnsStorage::Mask8:
    case IcnsStorage::Other: break;
  }
  throw EInvalidGraphic(kIcnsImageNotValid);
}

std::optional<std::int64_t> icnsDecodedPixels(std::span<const std::uint8_t> file,
                                              const IcnsElement& element) {
  const std::optional<IcnsType> type = icnsType(element.code);
  if (!type || (type->storage != IcnsStorage::Picture && type->storage != IcnsStorage::Rgb24)) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> data = element.data(file);
  // A PNG is weighed by its header's sides, and has no weight when the header cannot be read;
  // every other readable kind counts its type's side squared.
  if (type->storage == IcnsStorage::Picture && icnsPictureFormat(data) == IcnsPictureFormat::Png) {
    const std::optional<PngHeader> header = readPngHeader(data);
    if (!header) return std::nullopt;
    return std::int64_t{header->width} * header->height;
  }
  return std::int64_t{type->side} * type->side;
}

std::vector<RgbaImage> decodeIcnsPictures(std::span<const std::uint8_t> file,
                                          const limits::Limits& caps) {
  const IcnsLayout layout = requireIcnsLayout(file);
  std::vector<int> sides;
  std::vector<RgbaImage> pictures;
  // The message if nothing is decoded: indexed images are named only while nothing else was passed
  // over, and JPEG 2000 replaces either.
  const char* passedOver = kIcnsNoImage;
  std::int64_t decoded = 0;
  for (std::size_t i = 0; i < layout.elements.size(); ++i) {
    const std::optional<IcnsType> type = icnsType(layout.elements[i].code);
    if (!type) continue;
    if (type->storage == IcnsStorage::Indexed) {
      if (passedOver == kIcnsNoImage) passedOver = kIcnsIndexedNotRead;
      continue;
    }
    if (type->storage != IcnsStorage::Picture && type->storage != IcnsStorage::Rgb24) continue;
    // The first element of a side wins; JPEG 2000 ones are skipped before their side is taken, so
    // a later element of that side can still be read.
    if (std::find(sides.begin(), sides.end(), type->side) != sides.end()) continue;
    if (type->storage == IcnsStorage::Picture &&
        icnsPictureFormat(layout.elements[i].data(file)) == IcnsPictureFormat::Jpeg2000) {
      passedOver = kIcnsJpeg2000NotRead;
      continue;
    }
    // An image over the largest side is refused by its decoding, naming that limit.
    const std::int64_t pixels = icnsDecodedPixels(file, layout.elements[i]).value_or(0);
    // A claim over 1024 x 1024 is left out, so its decode fails naming the side limit rather than
    // the budget; four 1024-pixel images reach 4194304 exactly, still allowed.
    if (pixels <= std::int64_t{kLargestIcnsSide} * kLargestIcnsSide) decoded += pixels;
    if (decoded > kMaxIcnsDecodedPixels) throw EInvalidGraphic(icnsOverBudgetText());
    sides.push_back(type->side);
    // Any decoding failure ends the whole call; no partial list is returned.
    pictures.push_back(decodeIcnsImage(file, layout, i, caps));
  }
  if (pictures.empty()) throw EInvalidGraphic(passedOver);
  return pictures;
}

}  // namespace tarvello
