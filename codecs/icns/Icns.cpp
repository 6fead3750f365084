/*
 * Holds the table of known element types and the helpers built on it: looking a code up, naming a
 * code as text, choosing the codes a written side is stored as, and telling how a Picture
 * element's data begins. Lookups scan the constexpr table in order, so each code resolves to its
 * one entry. The spans handed out point into static arrays and stay valid for the whole run.
 * hasIcnsSignature checks only the file's type and header room; the declared length is weighed
 * later, when the file is split into elements.
 */
#include "codecs/icns/Icns.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/png/Png.h"

namespace tarvello {

namespace {

using S = IcnsStorage;

// Each Rgb24 entry's partner is a Mask8 entry whose partner points back, the pairing icnsMaskOf
// follows to find an image's alpha; side counts pixels, so ic10 at scale 2 is 1024 pixels across.
constexpr std::array<IcnsType, 41> kTypes{{
    // Images stored as PNG, JPEG 2000 or ARGB runs.
    {icnsCode("ic04"), S::Picture, 16, 1, 0},
    {icnsCode("ic05"), S::Picture, 32, 1, 0},
    {icnsCode("icp4"), S::Picture, 16, 1, 0},
    {icnsCode("icp5"), S::Picture, 32, 1, 0},
    {icnsCode("icp6"), S::Picture, 64, 1, 0},
    {icnsCode("ic07"), S::Picture, 128, 1, 0},
    {icnsCode("ic08"), S::Picture, 256, 1, 0},
    {icnsCode("ic09"), S::Picture, 512, 1, 0},
    {icnsCode("ic10"), S::Picture, 1024, 2, 0},
    {icnsCode("ic11"), S::Picture, 32, 2, 0},
    {icnsCode("ic12"), S::Picture, 64, 2, 0},
    {icnsCode("ic13"), S::Picture, 256, 2, 0},
    {icnsCode("ic14"), S::Picture, 512, 2, 0},
    {icnsCode("icsb"), S::Picture, 18, 1, 0},
    {icnsCode("icsB"), S::Picture, 36, 2, 0},
    {icnsCode("sb24"), S::Picture, 24, 1, 0},
    {icnsCode("SB24"), S::Picture, 48, 2, 0},
    // Classic 24-bit images and their 8-bit masks.
    {icnsCode("is32"), S::Rgb24, 16, 1, icnsCode("s8mk")},
    {icnsCode("il32"), S::Rgb24, 32, 1, icnsCode("l8mk")},
    {icnsCode("ih32"), S::Rgb24, 48, 1, icnsCode("h8mk")},
    {icnsCode("it32"), S::Rgb24, 128, 1, icnsCode("t8mk")},
    {icnsCode("s8mk"), S::Mask8, 16, 1, icnsCode("is32")},
    {icnsCode("l8mk"), S::Mask8, 32, 1, icnsCode("il32")},
    {icnsCode("h8mk"), S::Mask8, 48, 1, icnsCode("ih32")},
    {icnsCode("t8mk"), S::Mask8, 128, 1, icnsCode("it32")},
    // The first icons: 1-bit with a 1-bit mask, 4 and 8 bits on the system palette.
    {icnsCode("ICON"), S::Indexed, 32, 1, 0},
    {icnsCode("ICN#"), S::Indexed, 32, 1, 0},
    {icnsCode("icm#"), S::Indexed, 16, 1, 0},
    {icnsCode("icm4"), S::Indexed, 16, 1, 0},
    {icnsCode("icm8"), S::Indexed, 16, 1, 0},
    {icnsCode("ics#"), S::Indexed, 16, 1, 0},
    {icnsCode("ics4"), S::Indexed, 16, 1, 0},
    {icnsCode("ics8"), S::Indexed, 16, 1, 0},
    {icnsCode("icl4"), S::Indexed, 32, 1, 0},
    {icnsCode("icl8"), S::Indexed, 32, 1, 0},
    {icnsCode("ich#"), S::Indexed, 48, 1, 0},
    {icnsCode("ich4"), S::Indexed, 48, 1, 0},
    {icnsCode("ich8"), S::Indexed, 48, 1, 0},
    // Elements that are no image.
    {kIcnsToc, S::Other, 0, 1, 0},
    {icnsCode("icnV"), S::Other, 0, 1, 0},
    {icnsCode("info"), S::Other, 0, 1, 0},
}};

// Codes written for each side, in file order; 32 adds ic11 (32 pixels at scale 2), and 256 and 512
// are each written once per density, such as ic08 and ic13.
constexpr std::uint32_t kIs32[] = {icnsCode("is32"), icnsCode("s8mk")};
constexpr std::uint32_t kIl32[] = {icnsCode("il32"), icnsCode("l8mk"), icnsCode("ic11")};
constexpr std::uint32_t kIh32[] = {icnsCode("ih32"), icnsCode("h8mk")};
constexpr std::uint32_t kIc12[] = {icnsCode("ic12")};
constexpr std::uint32_t kIc07[] = {icnsCode("ic07")};
constexpr std::uint32_t kIc08[] = {icnsCode("ic08"), icnsCode("ic13")};
constexpr std::uint32_t kIc09[] = {icnsCode("ic09"), icnsCode("ic14")};
constexpr std::uint32_t kIc10[] = {icnsCode("ic10")};

// Lists exactly the sides icnsCodesForSide has a case for, so a new side needs both.
constexpr std::array<int, 8> kWritableSides = {16, 32, 48, 64, 128, 256, 512, 1024};

// The box that opens a JP2 file, and the marker pair that opens a bare codestream.
constexpr std::uint8_t kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
constexpr std::uint8_t kJ2kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};

}  // namespace

std::string icnsCodeText(std::uint32_t code) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    // Takes the most significant byte first, as icnsCode packs it, so icnsCode("is32") gives back
    // "is32".
    const auto c = static_cast<char>(code >> (24 - 8 * i) & 0xFF);
    // Whether char is signed or not, a byte of 0x80 or more fails one of the two bounds and stays
    // '?'.
    if (c >= 0x20 && c < 0x7F) text[i] = c;
  }
  return text;
}

std::optional<IcnsType> icnsType(std::uint32_t code) {
  const auto found =
      std::find_if(kTypes.begin(), kTypes.end(), [&](const IcnsType& t) { return t.code == code; });
  if (found == kTypes.end()) return std::nullopt;
  // Returned by value, a copy of the table's entry.
  return *found;
}

std::span<const std::uint32_t> icnsCodesForSide(int side) {
  switch (side) {
    case 16: return kIs32;
    case 32: return kIl32;
    case 48: return kIh32;
    case 64: return kIc12;
    case 128: return kIc07;
    case 256: return kIc08;
    case 512: return kIc09;
    case 1024: return kIc10;
    default: return {};
  }
}

std::span<const int> icnsWritableSides() { return kWritableSides; }

// Tried in order PNG, JP2 box, bare codestream, then 'ARGB'; each length test comes before its
// compare, so short or empty data is never read past its end.
IcnsPictureFormat icnsPictureFormat(std::span<const std::uint8_t> data) {
  if (hasPngSignature(data)) return IcnsPictureFormat::Png;
  if (data.size() >= sizeof kJp2Signature &&
      std::memcmp(data.data(), kJp2Signature, sizeof kJp2Signature) == 0) {
    return IcnsPictureFormat::Jpeg2000;
  }
  if (data.size() >= sizeof kJ2kCodestream &&
      std::memcmp(data.data(), kJ2kCodestream, sizeof kJ2kCodestream) == 0) {
    return IcnsPictureFormat::Jpeg2000;
  }
  // The tag is compared as a big-endian number, the way icnsCode packs it.
  if (data.size() >= 4 && icnsNumber(data.data()) == icnsCode("ARGB")) {
    return IcnsPictureFormat::Argb;
  }
  return IcnsPictureFormat::Unknown;
}

std::string icnsOverBudgetText() {
  // The limit is written with std::to_string, giving the text the header shows for 1 << 22.
  return "PNG images in this macOS icon hold more than " + std::to_string(kMaxIcnsDecodedPixels) +
         " pixels in all";
}

bool hasIcnsSignature(std::span<const std::uint8_t> file) {
  // Needs the whole 8-byte header, not just the 4-byte type, so the length at offset 4 can be read
  // after this passes.
  return file.size() >= kIcnsHeaderSize && icnsNumber(file.data()) == kIcnsMagic;
}

}  // namespace tarvello
