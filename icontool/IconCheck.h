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

#include "base/Limits.h"
#include "codecs/ico/Directory.h"

namespace tarvello {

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
// the kind the file's name promises, when it promises one. PNG images are decoded under caps.
IconInspection inspectIcon(std::span<const std::uint8_t> file, std::optional<IconKind> expected,
                           const limits::Limits& caps);
// The same, reading the file through its directory: the header, the directory and each
// entry's data one at a time, an entry whose data overlaps another's, or is longer than
// caps.maxStorageBytes, only as far as its headers.
IconInspection inspectIcon(IconFileReader& file, std::optional<IconKind> expected,
                           const limits::Limits& caps);

// What the file's name promises: an icon for ".ico", a cursor for ".cur", any case.
std::optional<IconKind> kindFromName(std::string_view path);

}  // namespace tarvello
