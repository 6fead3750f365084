// The vocabulary of Windows program and library files (the PE/COFF format) as far as
// their icon and cursor resources need it, and the texts of the failures reading them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvello {

inline constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
inline constexpr std::size_t kDosNewHeaderField = 0x3C;    // e_lfanew
inline constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
inline constexpr std::size_t kCoffHeaderSize = 20;
inline constexpr std::uint16_t kOptionalMagicPe32 = 0x10B;
inline constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
// Where NumberOfRvaAndSizes and the data directories start in each optional header.
inline constexpr std::size_t kPe32DirectoryCountField = 92;
inline constexpr std::size_t kPe32PlusDirectoryCountField = 108;
inline constexpr std::size_t kDataDirectorySize = 8;
inline constexpr std::uint32_t kResourceDirectoryIndex = 2;
inline constexpr std::size_t kSectionHeaderSize = 40;

// The resource tree: a table header, its entries, the leaves' data entries.
inline constexpr std::size_t kResourceTableSize = 16;
inline constexpr std::size_t kResourceEntrySize = 8;
inline constexpr std::size_t kResourceDataEntrySize = 16;
// In an entry's name word: the name is a counted UTF-16 text at this offset.
inline constexpr std::uint32_t kResourceNameIsText = 0x80000000u;
// In an entry's offset word: the entry leads to a further table, not to data.
inline constexpr std::uint32_t kResourceLeadsToTable = 0x80000000u;

// Resource types.
inline constexpr std::uint16_t kRtCursor = 1;
inline constexpr std::uint16_t kRtIcon = 3;
inline constexpr std::uint16_t kRtGroupCursor = 12;
inline constexpr std::uint16_t kRtGroupIcon = 14;

// A group resource: a 6-byte header like an icon file's, then 14-byte entries that end in
// the number of their image resource where a file's entries give an offset.
inline constexpr std::size_t kGroupHeaderSize = 6;
inline constexpr std::size_t kGroupEntrySize = 14;
// A cursor image resource starts with its hotspot, two words, before the image itself.
inline constexpr std::size_t kCursorHotspotSize = 4;

// Caps on what one program file may make the reader do. Real libraries hold a few
// thousand resource entries; a crafted one can point thousands of tables at one another's
// entries, so the count read is capped however the tables are laid out.
inline constexpr std::uint64_t kMaxResourceEntries = std::uint64_t{1} << 18;
// The files a program's groups give back may come to at most this many times the
// program's own bytes: groups in several languages may share images, but no file needs
// its images and directories copied out more than a few times over.
inline constexpr std::uint64_t kMaxGroupBytesPerFileByte = 4;

// Failures.
inline constexpr const char* kProgramNotValid = "Program file is not valid";
inline constexpr const char* kProgramHeadersPastEnd = "its headers run past the end of the file";
inline constexpr const char* kProgramNoResources = "Program file holds no icons or cursors";
inline constexpr const char* kResourcesOutsideFile = "its resource directory lies outside the file";
inline constexpr const char* kResourceTableLoops =
    "its resource directory leads back to a table it has already read";

}  // namespace tarvello
