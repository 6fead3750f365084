// Icon and cursor files read structure by structure, for the tools that list and check
// them: what each directory entry claims, what its image really holds, and every way the
// two disagree with each other or with what the desktop's readers accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/ico/Ico.h"
#include "codecs/ico/IconRgba.h"

namespace tarvello {

enum class IconKind { Icon, Cursor };

enum class ImageFormat { Bitmap, Png };

// One directory entry and what its image data says of itself. The image facts are empty
// when the data does not start with a header that can be read.
struct EntryFacts {
  std::size_t index = 0;
  ICONDIRENTRY entry;
  // The sides the directory claims (a stored 0 reads as 256).
  int claimedWidth = 0;
  int claimedHeight = 0;
  std::optional<ImageFormat> format;
  // The picture's size as its own header gives it (a bitmap's height halved).
  std::optional<ImageSize> imageSize;
  // The image's own bits per pixel: a bitmap's bit count, a PNG's depth times its channels.
  std::optional<int> bitsPerPixel;
};

// How bad a finding is: an error makes the file one that a reader may refuse or show
// wrongly; a warning makes it poorer on some desktops.
enum class Severity { Error, Warning };

// Every kind of finding, one per defect the check names.
enum class FindingKind {
  // Errors.
  NotAnIcon,
  HeaderReserved,
  HeaderType,
  NoEntries,
  DirectoryPastEnd,
  EntryReserved,
  DataPastEnd,
  OverlapsDirectory,
  OverlapsEntry,
  BytesShort,
  BytesLong,
  SizeMismatch,
  HeightNotDoubled,
  HeightNegative,
  HeaderUnreadable,
  UnsupportedBitCount,
  UnsupportedCompression,
  PngNotRgba8,
  PngInterlaced,
  PngCrc,
  PngDamaged,
  KindMismatch,
  // Warnings.
  No256,
  NoSmallStandard,
  SmallPng,
  AlphaWithoutMask,
  DuplicateEntry,
  OrderPicksLowerDepth,
  ColorCountMismatch,
  BitCountMismatch,
};

Severity severityOf(FindingKind kind);

// One defect: its kind, the entry it concerns when it concerns one, and a sentence that
// names the values involved ("entry 1: the directory says 32x32, the image is 48x48").
struct Finding {
  FindingKind kind;
  std::optional<std::size_t> entry;
  std::string message;
};

// Everything read from one file. `kind` is empty when the file is not an icon or cursor
// at all; entries hold only those whose directory slot lies wholly inside the file.
struct IconInspection {
  std::optional<IconKind> kind;
  std::uint16_t declaredCount = 0;
  std::vector<EntryFacts> entries;
  std::vector<Finding> findings;

  bool hasErrors() const;
  bool hasWarnings() const;
};

// Reads the file defensively (every offset and length checked against the file before
// use, nothing allocated from a claimed size) and collects its findings. `expected` is
// the kind the file's name promises, when it promises one.
IconInspection inspectIcon(std::span<const std::uint8_t> file, std::optional<IconKind> expected);

// What the file's name promises: an icon for ".ico", a cursor for ".cur", any case.
std::optional<IconKind> kindFromName(std::string_view path);

// Which image of an icon to take: by its place in the directory, by its size, or the
// largest or smallest there is.
struct EntryChoice {
  enum class By { Index, Size, Largest, Smallest };
  By by = By::Largest;
  std::size_t index = 0;
  int width = 0;
  int height = 0;
};

// "N", "WxH", "largest" or "smallest"; nothing for any other text.
std::optional<EntryChoice> parseEntryChoice(std::string_view text);

// The index of the entry the choice names among the entries whose image size can be read:
// sizes are the images' own; among entries of one size the deepest wins, then the first.
// Fails with EInvalidGraphic naming what is missing ("no entry 4; the file has 3",
// "no entry of 48x48").
std::size_t resolveEntryChoice(const std::vector<EntryFacts>& entries, const EntryChoice& choice);

// The directory entries of an icon or cursor file with their image facts, without the
// findings; fails with EInvalidGraphic "Icon image is not valid" for a file that is neither.
std::vector<EntryFacts> readIconEntries(std::span<const std::uint8_t> file);

// The image the choice names, decoded at its own size, for an icon read as one picture.
// Fails as readIconEntries and resolveEntryChoice do, or as decodeIconImage does.
DecodedIcon decodeChosenIconEntry(std::span<const std::uint8_t> file, const EntryChoice& choice);

}  // namespace tarvello
