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
#include "codecs/pe/ProgramResources.h"

namespace tarvello {

// How bad a finding is. An error is what makes Windows, or a reader in wide use, refuse
// the file or an image of it, read it as something else or draw it wrongly; anything else
// that a writer should mend is a warning.
enum class Severity { Error, Warning };

// Every kind of finding, one per defect the check names.
enum class FindingKind {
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
  FewerSizes,
  SmallPng,
  AlphaWithoutMask,
  DuplicateEntry,
  OrderPicksLowerDepth,
  ColorCountMismatch,
  BitCountMismatch,
  MaskMissing,
  Bitmap256,
  NeverPicked,
  Png16Bit,
  PngUnended,
  // Of Windows programs and libraries only.
  GroupBytesMismatch,
  GroupImageMissing,
  UnnamedImage,
};

// The last kind, for walking them all.
inline constexpr FindingKind kLastFindingKind = FindingKind::UnnamedImage;

// A kind's grade and why it matters: who refuses or misdraws such a file, or what a file
// that has it loses.
struct FindingGrade {
  Severity severity;
  // A short name for the kind, as the manual lists it ("mask-missing").
  const char* name;
  const char* why;
};

const FindingGrade& gradeOf(FindingKind kind);
Severity severityOf(FindingKind kind);

// The sizes Windows shows an application icon at, one entry of each expected in a file.
inline constexpr int kCommonIconSides[] = {16, 24, 32, 48, 256};

// The sizes the desktop asks icons for, at which an entry that Windows never picks is
// dead weight.
inline constexpr int kPickedSides[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

// The entry of an icon that Windows' own choice (LookupIconIdFromDirectoryEx) takes for a
// square of `side` on a display of `depth` bits: of the entries nearest the size (the
// sum of the two sides' distances, the first such entry deciding which distances count),
// the first whose bit count lies nearest the depth. An entry's size is the directory's
// (both bytes 0 for 256), its bit count the one a resource compiler records from the
// image in `file` (32 for a PNG image; the directory's when the image is not wholly in
// the file). Nothing for no entries.
std::optional<std::size_t> windowsPick(std::span<const std::uint8_t> file,
                                       const std::vector<EntryFacts>& entries, int side,
                                       int depth);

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

// What a program's group has that no icon file can: an image it names that the file does
// not hold, and entries whose byte count is not the size of the image resource they name.
std::vector<Finding> inspectProgramGroup(const ResourceGroup& group);

// What a program file has beside its groups: image resources that no group names, each of
// the first kMaxUnnamedImagesListed of a kind on its own, the rest of that kind in one.
inline constexpr std::size_t kMaxUnnamedImagesListed = 8;
std::vector<Finding> inspectProgramImages(const ProgramResources& resources);

// What the file's name promises: an icon for ".ico", a cursor for ".cur", any case.
std::optional<IconKind> kindFromName(std::string_view path);

}  // namespace tarvello
