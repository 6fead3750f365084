// The icon and cursor groups among a Windows program's or library's resources, each given
// back as the whole icon or cursor file it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/ico/Directory.h"
#include "codecs/ico/Ico.h"
#include "io/ByteSource.h"

namespace tarvello {

// Whether the bytes are a program or library file: "MZ", a header offset that lies inside
// the file, and "PE\0\0" at that offset. Told by content alone, whatever the file's name.
bool isProgramFile(std::span<const std::uint8_t> file);
// The same, reading the first 64 bytes and the 4 at the header offset.
bool isProgramFile(ByteSource& file);

// A resource's name: a number, or a text (kept as UTF-8).
struct ResourceName {
  std::optional<std::uint16_t> id;
  std::string text;

  // The text, or the number in decimal.
  std::string display() const;
  // Whether `wanted` names it: the number in decimal (or after a "#"), or the text in
  // any case of ASCII letters, as the platform compares resource names.
  bool matches(std::string_view wanted) const;
};

// One image of a group, where its bytes lie in the file and what the group says of it.
struct GroupImage {
  // The directory fields of the icon or cursor file the group gives back; byte count and
  // offset are filled in when the file is made.
  ICONDIRENTRY entry;
  // The number of the image resource the group's entry names.
  std::uint16_t id = 0;
  // The byte count the group's entry gives, and the size of the image resource it names
  // (a cursor's counting its hotspot): the platform loads the resource by its own size.
  std::uint32_t groupBytes = 0;
  std::uint32_t resourceSize = 0;
  std::uint64_t offset = 0;  // of the image itself, past a cursor's hotspot
  std::uint64_t size = 0;
};

// An icon or cursor group: its name and language, and either its images or what keeps
// it from being read.
struct ResourceGroup {
  IconKind kind = IconKind::Icon;
  ResourceName name;
  std::uint16_t language = 0;
  std::vector<GroupImage> images;
  // Empty for a group that can be given back; else why it cannot ("names image 7, which
  // the file does not hold").
  std::string problem;
  // Set when the problem is an entry naming an image the file does not hold: its number.
  std::optional<std::uint16_t> missingImage;

  // "icon group MAINICON, language 1033".
  std::string title() const;
  // The largest side among its images (256 for a stored 0), 0 for none.
  int largestSide() const;
};

// An icon or cursor image resource: its number, language and size.
struct ImageResource {
  IconKind kind = IconKind::Icon;
  std::uint16_t id = 0;
  std::uint16_t language = 0;
  std::uint32_t size = 0;
};

// What a program file holds of icons and cursors: its groups, and the image resources that
// no group of their kind names (in any language), which nothing can load as an icon.
struct ProgramResources {
  std::vector<ResourceGroup> groups;
  std::vector<ImageResource> unnamedImages;
};

// The icon groups, then the cursor groups, of a program file, each in the order its
// resource table lists them (named ones first, then by number). Only the headers, the
// resource directory and the groups' directories are read; images are read when a group
// is given back. Fails with EInvalidGraphic "Program file is not valid: CAUSE" for headers
// or a resource directory that do not fit the file or that loop, and with a text naming
// the cap for a file over kMaxResourceEntries entries or whose groups, as the files they
// give back, come to more than kMaxGroupBytesPerFileByte times its size or more than the
// storage cap. A file with no resources has no groups.
ProgramResources readProgramResources(ByteSource& file);
// The groups of a program file held in memory, as above.
std::vector<ResourceGroup> readResourceGroups(std::span<const std::uint8_t> file);

// The group as a whole icon (.ico) or cursor (.cur) file: the header, a 16-byte entry for
// each image with the group's fields (a cursor's hotspot in place of planes and bit
// count), then the images in directory order, each right after the one before. Fails
// with EInvalidGraphic "TITLE: PROBLEM" for a group that has a problem, and for one whose
// file would be over the storage cap.
std::vector<std::uint8_t> groupIconFile(ByteSource& file, const ResourceGroup& group);
std::vector<std::uint8_t> groupIconFile(std::span<const std::uint8_t> file,
                                        const ResourceGroup& group);

// The group `wanted` names: NAME (a text in any case of ASCII letters, or a number with or
// without "#") takes the first of that name in the order above, whatever its language;
// NAME:LANG the one of that name in language LANG (a decimal number, as list gives it).
// Fails with EInvalidGraphic noGroupText(wanted) when no group has the name, and with
// noLanguageText when groups have the name but none the language.
const ResourceGroup& chooseGroup(const std::vector<ResourceGroup>& groups,
                                 std::string_view wanted);

// The group whose largest image is largest; of equals, the one of most images, then the
// first. Groups with a problem are passed over; null when no group is left.
const ResourceGroup* largestGroup(const std::vector<ResourceGroup>& groups);

// "Program file has no icon or cursor group named NAME".
std::string noGroupText(std::string_view wanted);
// "Program file has no icon or cursor group NAME in language 1036; it has NAME:1031,
// NAME:1033".
std::string noLanguageText(std::string_view name, std::string_view language,
                           const std::vector<std::uint16_t>& present);

// The refusals over the caps, spelled once for the reader and its tests.
std::string tooManyResourceEntriesText();
std::string tooManyGroupBytesText(std::uint64_t fileSize);

}  // namespace tarvello
