// macOS icon files read element by element, for the tools that list, check and take them
// apart: what each element is, and every way the file differs from what the desktop and
// other readers accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "codecs/icns/IcnsRead.h"
#include "codecs/ico/Directory.h"
#include "icontool/IconCheck.h"

namespace tarvello {

// What one element holds, as far as its header and its data's first bytes tell.
struct IcnsEntryFacts {
  std::size_t index = 0;
  IcnsElement element;
  std::optional<IcnsType> type;  // nothing for a code the table does not know
  // "PNG", "JPEG 2000", "ARGB", "RLE", "mask", "indexed", "unknown data", or "" for an
  // element that is no image.
  std::string format;
  // The size its image has: a PNG stream's own, else its type's side; nothing for an
  // element that is no image or a PNG stream without a header.
  std::optional<ImageSize> imageSize;

  // Whether the element is an image that extract writes (not a mask, table or other).
  bool isImage() const;
};

// One defect of the file and how bad it is.
struct IcnsFinding {
  Severity severity;
  std::string message;
};

// Everything read from a macOS icon file.
struct IcnsInspection {
  IcnsLayout layout;
  std::vector<IcnsEntryFacts> entries;
  std::vector<IcnsFinding> findings;

  bool hasErrors() const;
  bool hasWarnings() const;
};

// Reads the file defensively (each length checked before it is used, images decoded
// under caps and, PNG ones, within kMaxIcnsDecodedPixels in all) and collects its findings:
// as errors, lengths that do not add up, a table of contents that does not list the
// elements, image data that is not what its type holds or does not decode, a PNG image of
// another size than its type, a classic image without its mask or a mask of the wrong
// length; as warnings, bytes past the declared length, JPEG 2000 images (only the desktop
// reads them), masks without their image, a type given twice, and PNG images left
// undecoded over the budget. A file that does not start as a macOS icon gets one error.
IcnsInspection inspectIcns(std::span<const std::uint8_t> file, const limits::Limits& caps);

// The element the choice names among the image elements, as resolveEntryChoice chooses
// among an icon's entries: sizes are the images' own; among images of one size the first.
// Fails with EInvalidGraphic naming what is missing ("no entry 40; the file has 12",
// "no entry of 48x48").
std::size_t resolveIcnsChoice(const std::vector<IcnsEntryFacts>& entries,
                              const EntryChoice& choice);

}  // namespace tarvello
