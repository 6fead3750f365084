// The vocabulary of macOS icon files (.icns): element types, the sides they hold, how their
// data is stored, and the messages of the icon codec.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvello {

// A four-character code as the file stores it, most significant byte first: "is32".
constexpr std::uint32_t icnsCode(const char (&text)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(text[0])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(text[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(text[2])} << 8 |
         std::uint32_t{static_cast<std::uint8_t>(text[3])};
}

// The code as four characters, any byte that is not printable ASCII as '?'.
std::string icnsCodeText(std::uint32_t code);

// The file's own type, and the table of contents that lists the elements after it.
inline constexpr std::uint32_t kIcnsMagic = icnsCode("icns");
inline constexpr std::uint32_t kIcnsToc = icnsCode("TOC ");
// The file header and every element's header: a type and a length that counts the header.
inline constexpr std::uint32_t kIcnsHeaderSize = 8;

// The largest side any element type holds (512 points at twice the density).
inline constexpr int kLargestIcnsSide = 1024;

// PNG images in one file are decoded only up to this many pixels in all: four images of
// the largest side. A full set of every type holds under 1.8 mebipixels (each side once,
// as make reads it, 1.4); the budget keeps a small file of many large PNG images from
// costing more than a few such decodes.
inline constexpr std::int64_t kMaxIcnsDecodedPixels = std::int64_t{1} << 22;

// How an element's data is stored.
enum class IcnsStorage {
  Picture,  // a PNG stream, a JPEG 2000 one, or 'ARGB' and four channels of runs
  Rgb24,    // red, green and blue channels of runs; its alpha is a mask element of its own
  Mask8,    // one byte of alpha a pixel, stored plainly
  Indexed,  // the 1-, 4- and 8-bit images of the first Macintosh icons
  Other,    // the table of contents, a version, a name, a nested family
};

// One known element type.
struct IcnsType {
  std::uint32_t code;
  IcnsStorage storage;
  int side;  // pixels on a side; 0 when the element is no image
  int scale;  // 2 for the types of twice the density ("16x16@2x"), else 1
  // For an Rgb24 type its mask's code, for a Mask8 type its image's; else 0.
  std::uint32_t partner;
};

// The type of a code, or nothing for a code this table does not know.
std::optional<IcnsType> icnsType(std::uint32_t code);

// The element codes a picture of `side` is written as, in file order; empty for a side no
// type holds. The 16, 32 and 48 pixel sides are classic run-length images with their
// masks, which every version of the desktop and every reader draws (PNG in the small
// types is shown scrambled in the file browser's list); the rest are PNG, the larger ones
// once for each density that has a type of that many pixels.
std::span<const std::uint32_t> icnsCodesForSide(int side);

// The sides a file can be written with, smallest first.
std::span<const int> icnsWritableSides();

// How a Picture element's data begins.
enum class IcnsPictureFormat { Png, Jpeg2000, Argb, Unknown };
IcnsPictureFormat icnsPictureFormat(std::span<const std::uint8_t> data);

// An it32 image starts its runs after four bytes that are always zero.
inline constexpr std::size_t kIt32Prefix = 4;

// The messages of the codec.
inline constexpr const char* kIcnsNotValid = "macOS icon is not valid";
inline constexpr const char* kIcnsImageNotValid = "macOS icon image is not valid";
inline constexpr const char* kIcnsJpeg2000NotRead = "JPEG 2000 images in macOS icons are not read";
inline constexpr const char* kIcnsIndexedNotRead =
    "1-, 4- and 8-bit images in macOS icons are not read";
inline constexpr const char* kIcnsNoImage = "macOS icon holds no image that can be read";
// "PNG images in this macOS icon hold more than 4194304 pixels in all".
std::string icnsOverBudgetText();

// Big-endian numbers, the four at `bytes`; the caller has checked they are there.
inline std::uint32_t icnsNumber(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Whether the file begins as a macOS icon does.
bool hasIcnsSignature(std::span<const std::uint8_t> file);

}  // namespace tarvello
