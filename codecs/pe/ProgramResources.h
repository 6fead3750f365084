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

namespace tarvello {

// Whether the bytes are a program or library file: "MZ", a header offset that lies inside
// the file, and "PE\0\0" at that offset. Told by content alone, whatever the file's name.
bool isProgramFile(std::span<const std::uint8_t> file);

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
  std::size_t offset = 0;  // of the image itself, past a cursor's hotspot
  std::size_t size = 0;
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

  // "icon group MAINICON, language 1033".
  std::string title() const;
  // The largest side among its images (256 for a stored 0), 0 for none.
  int largestSide() const;
};

// The icon groups, then the cursor groups, of a program file, each in the order its
// resource table lists them (named ones first, then by number). Fails with
// EInvalidGraphic "Program file is not valid: CAUSE" for headers or a resource directory
// that do not fit the file or that loop, and with a text naming the cap for a file over
// kMaxResourceEntries entries or whose groups, as the files they give back, come to more
// than kMaxGroupBytesPerFileByte times its size. A file with no resources has no groups.
std::vector<ResourceGroup> readResourceGroups(std::span<const std::uint8_t> file);

// The group as a whole icon (.ico) or cursor (.cur) file: the header, a 16-byte entry for
// each image with the group's fields (a cursor's hotspot in place of planes and bit
// count), then the images in directory order, each right after the one before. Fails
// with EInvalidGraphic "TITLE: PROBLEM" for a group that has a problem.
std::vector<std::uint8_t> groupIconFile(std::span<const std::uint8_t> file,
                                        const ResourceGroup& group);

// The group `wanted` names (the first in the order above), or null.
const ResourceGroup* findGroup(const std::vector<ResourceGroup>& groups, std::string_view wanted);

// The group whose largest image is largest; of equals, the one of most images, then the
// first. Groups with a problem are passed over; null when no group is left.
const ResourceGroup* largestGroup(const std::vector<ResourceGroup>& groups);

// The refusals over the caps, spelled once for the reader and its tests.
std::string tooManyResourceEntriesText();
std::string tooManyGroupBytesText(std::uint64_t fileSize);

}  // namespace tarvello
