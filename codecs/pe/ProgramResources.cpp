#include "codecs/pe/ProgramResources.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

#include "base/Errors.h"
#include "codecs/pe/Pe.h"
#include "codecs/png/Png.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void notValid(const std::string& cause) {
  throw EInvalidGraphic(std::string(kProgramNotValid) + ": " + cause);
}

// Whether `count` bytes at `offset` lie inside a span of `size` bytes, compared without
// any sum that could wrap.
bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

std::uint16_t u16At(Bytes bytes, std::uint64_t offset) {
  ByteReader reader(bytes);
  reader.seek(offset);
  return reader.u16();
}

std::uint32_t u32At(Bytes bytes, std::uint64_t offset) {
  ByteReader reader(bytes);
  reader.seek(offset);
  return reader.u32();
}

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;

  // The bytes of the section the file holds, and that the loader maps: a section's raw
  // data is padded to the file alignment, and the padding past its virtual size is no
  // part of it.
  std::uint64_t mappedSize() const {
    return virtualSize == 0 ? rawSize : std::min(virtualSize, rawSize);
  }
};

struct Headers {
  std::vector<Section> sections;
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
};

Headers readHeaders(Bytes file) {
  if (!isProgramFile(file)) notValid(kProgramHeadersPastEnd);
  const std::uint64_t peAt = u32At(file, kDosNewHeaderField);
  const std::uint64_t coffAt = peAt + 4;
  if (!fits(coffAt, kCoffHeaderSize, file.size())) notValid(kProgramHeadersPastEnd);
  const std::uint16_t sectionCount = u16At(file, coffAt + 2);
  const std::uint16_t optionalSize = u16At(file, coffAt + 16);
  const std::uint64_t optionalAt = coffAt + kCoffHeaderSize;
  if (!fits(optionalAt, optionalSize, file.size()) || optionalSize < 2) {
    notValid(kProgramHeadersPastEnd);
  }
  const Bytes optional = file.subspan(optionalAt, optionalSize);
  const std::uint16_t magic = u16At(optional, 0);
  std::uint64_t countAt = 0;
  if (magic == kOptionalMagicPe32) {
    countAt = kPe32DirectoryCountField;
  } else if (magic == kOptionalMagicPe32Plus) {
    countAt = kPe32PlusDirectoryCountField;
  } else {
    notValid("its optional header is neither PE32 nor PE32+");
  }
  Headers headers;
  // A program without a resource directory slot, or with an empty one, holds no resources.
  const std::uint64_t slotAt = countAt + 4 + kResourceDirectoryIndex * kDataDirectorySize;
  if (fits(countAt, 4, optional.size()) && fits(slotAt, kDataDirectorySize, optional.size()) &&
      u32At(optional, countAt) > kResourceDirectoryIndex) {
    headers.resourceRva = u32At(optional, slotAt);
    headers.resourceSize = u32At(optional, slotAt + 4);
  }
  const std::uint64_t sectionsAt = optionalAt + optionalSize;
  if (!fits(sectionsAt, std::uint64_t{sectionCount} * kSectionHeaderSize, file.size())) {
    notValid(kProgramHeadersPastEnd);
  }
  headers.sections.reserve(sectionCount);
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    ByteReader reader(file);
    reader.seek(sectionsAt + i * kSectionHeaderSize + 8);
    Section section;
    section.virtualSize = reader.u32();
    section.virtualAddress = reader.u32();
    section.rawSize = reader.u32();
    section.rawPointer = reader.u32();
    headers.sections.push_back(section);
  }
  return headers;
}

// Where `size` bytes at `rva` lie in the file, and where the section holding them ends;
// nothing when no section holds all of them in bytes the file has.
struct Mapped {
  std::uint64_t offset = 0;
  std::uint64_t sectionEnd = 0;
};

std::optional<Mapped> mapRva(const Headers& headers, std::uint64_t fileSize, std::uint64_t rva,
                             std::uint64_t size) {
  for (const Section& section : headers.sections) {
    if (rva < section.virtualAddress) continue;
    const std::uint64_t into = rva - section.virtualAddress;
    const std::uint64_t mapped = section.mappedSize();
    if (!fits(into, size, mapped)) continue;
    const std::uint64_t sectionEnd = std::uint64_t{section.rawPointer} + mapped;
    if (sectionEnd > fileSize) continue;
    return Mapped{section.rawPointer + into, sectionEnd};
  }
  return std::nullopt;
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 as the resource names store it; a lone surrogate becomes U+FFFD, so every name
// is valid UTF-8 for the reports and the JSON.
std::string utf8FromUtf16(Bytes units) {
  constexpr std::uint32_t kReplacement = 0xFFFD;
  std::string out;
  const std::size_t count = units.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t unit = u16At(units, 2 * i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
      const std::uint32_t low = u16At(units, 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
  }
  return out;
}

struct TableEntry {
  std::uint32_t nameWord = 0;
  std::uint32_t target = 0;
  bool leadsToTable() const { return (target & kResourceLeadsToTable) != 0; }
  std::uint32_t targetOffset() const { return target & ~kResourceLeadsToTable; }
};

// The resource directory's tables, read each at most once and no more entries in all than
// the cap, so neither a loop nor tables overlapping one another's entries can make the
// walk long.
class ResourceTree {
 public:
  explicit ResourceTree(Bytes area) : area_(area) {}

  std::vector<TableEntry> table(std::uint32_t offset) {
    if (!seen_.insert(offset).second) notValid(kResourceTableLoops);
    if (!fits(offset, kResourceTableSize, area_.size())) notValid(kResourcesOutsideFile);
    const std::uint64_t count =
        std::uint64_t{u16At(area_, offset + 12)} + u16At(area_, offset + 14);
    entriesRead_ += count;
    if (entriesRead_ > kMaxResourceEntries) throw EInvalidGraphic(tooManyResourceEntriesText());
    const std::uint64_t entriesAt = std::uint64_t{offset} + kResourceTableSize;
    if (!fits(entriesAt, count * kResourceEntrySize, area_.size())) {
      notValid(kResourcesOutsideFile);
    }
    std::vector<TableEntry> entries(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      entries[i].nameWord = u32At(area_, entriesAt + i * kResourceEntrySize);
      entries[i].target = u32At(area_, entriesAt + i * kResourceEntrySize + 4);
    }
    return entries;
  }

  ResourceName name(std::uint32_t word) const {
    ResourceName name;
    if ((word & kResourceNameIsText) == 0) {
      name.id = static_cast<std::uint16_t>(word & 0xFFFF);
      return name;
    }
    const std::uint64_t at = word & ~kResourceNameIsText;
    if (!fits(at, 2, area_.size())) notValid(kResourcesOutsideFile);
    const std::uint64_t length = u16At(area_, at);
    if (!fits(at + 2, length * 2, area_.size())) notValid(kResourcesOutsideFile);
    name.text = utf8FromUtf16(area_.subspan(at + 2, length * 2));
    return name;
  }

  // The data entry's RVA and size.
  std::pair<std::uint32_t, std::uint32_t> data(std::uint32_t offset) const {
    if (!fits(offset, kResourceDataEntrySize, area_.size())) notValid(kResourcesOutsideFile);
    return {u32At(area_, offset), u32At(area_, offset + 4)};
  }

 private:
  Bytes area_;
  std::unordered_set<std::uint32_t> seen_;
  std::uint64_t entriesRead_ = 0;
};

[[noreturn]] void notThreeLevels() { notValid("its resource directory is not three tables deep"); }

// One resource of a type: its name, language and bytes (nothing when they lie outside the file).
struct Leaf {
  ResourceName name;
  std::uint16_t language = 0;
  std::optional<std::uint64_t> offset;
  std::uint32_t size = 0;
};

std::vector<Leaf> leavesOf(ResourceTree& tree, const Headers& headers, Bytes file,
                           const TableEntry& type, bool namesWanted) {
  if (!type.leadsToTable()) notThreeLevels();
  std::vector<Leaf> leaves;
  for (const TableEntry& named : tree.table(type.targetOffset())) {
    if (!named.leadsToTable()) notThreeLevels();
    ResourceName name;
    if (namesWanted || (named.nameWord & kResourceNameIsText) == 0) {
      name = tree.name(named.nameWord);
    } else {
      // Images are looked up by number only, so a named one is never reached.
      continue;
    }
    for (const TableEntry& language : tree.table(named.targetOffset())) {
      if (language.leadsToTable()) notThreeLevels();
      const auto [rva, size] = tree.data(language.targetOffset());
      Leaf leaf{name, static_cast<std::uint16_t>(language.nameWord & 0xFFFF), std::nullopt, size};
      if (const auto mapped = mapRva(headers, file.size(), rva, size)) leaf.offset = mapped->offset;
      leaves.push_back(std::move(leaf));
    }
  }
  return leaves;
}

// Images of one type by number, each number's languages in table order.
using ImageTable = std::map<std::uint16_t, std::vector<const Leaf*>>;

ImageTable imageTable(const std::vector<Leaf>& leaves) {
  ImageTable table;
  for (const Leaf& leaf : leaves) table[*leaf.name.id].push_back(&leaf);
  return table;
}

// The image a group's entry names: in the group's own language, else the neutral one,
// else the first there is, as the platform's own lookup falls back.
const Leaf* findImage(const ImageTable& table, std::uint16_t id, std::uint16_t language) {
  const auto found = table.find(id);
  if (found == table.end()) return nullptr;
  for (const std::uint16_t wanted : {language, std::uint16_t{0}}) {
    for (const Leaf* leaf : found->second) {
      if (leaf->language == wanted) return leaf;
    }
  }
  return found->second.front();
}

// The directory's colour byte for a cursor image, which a cursor group does not keep:
// 2^bits for a bitmap of fewer than 8 bits, else 0, as icon files give it.
std::uint8_t cursorColorCount(Bytes image) {
  if (hasPngSignature(image) || image.size() < 16) return 0;
  const std::uint16_t bits = u16At(image, 14);
  return bits >= 1 && bits < 8 ? static_cast<std::uint8_t>(1u << bits) : 0;
}

ResourceGroup readGroup(Bytes file, const Leaf& leaf, IconKind kind, const ImageTable& images) {
  ResourceGroup group;
  group.kind = kind;
  group.name = leaf.name;
  group.language = leaf.language;
  if (!leaf.offset) {
    group.problem = "its directory lies outside the file";
    return group;
  }
  const Bytes bytes = file.subspan(*leaf.offset, leaf.size);
  if (bytes.size() < kGroupHeaderSize) {
    group.problem = "its directory is shorter than its header";
    return group;
  }
  const std::uint16_t count = u16At(bytes, 4);
  if (!fits(kGroupHeaderSize, std::uint64_t{count} * kGroupEntrySize, bytes.size())) {
    group.problem = "its directory is shorter than its " + std::to_string(count) + " entries";
    return group;
  }
  const char* imageWord = kind == IconKind::Icon ? "icon image " : "cursor image ";
  group.images.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ByteReader reader(bytes);
    reader.seek(kGroupHeaderSize + i * kGroupEntrySize);
    GroupImage image;
    ICONDIRENTRY& entry = image.entry;
    std::uint16_t cursorWidth = 0;
    std::uint16_t cursorHeight = 0;
    if (kind == IconKind::Icon) {
      entry.bWidth = reader.u8();
      entry.bHeight = reader.u8();
      entry.bColorCount = reader.u8();
      entry.bReserved = reader.u8();
      entry.wPlanes = reader.u16();
      entry.wBitCount = reader.u16();
    } else {
      cursorWidth = reader.u16();
      cursorHeight = reader.u16();
      reader.skip(4);  // planes and bit count, which a cursor file's entry has no room for
    }
    reader.skip(4);  // the byte count, which the image resource's own size settles
    const std::uint16_t id = reader.u16();
    const Leaf* found = findImage(images, id, group.language);
    if (!found) {
      group.problem =
          "names " + std::string(imageWord) + std::to_string(id) + ", which the file does not hold";
      return group;
    }
    if (!found->offset) {
      group.problem = std::string(imageWord) + std::to_string(id) + " lies outside the file";
      return group;
    }
    image.offset = *found->offset;
    image.size = found->size;
    if (kind == IconKind::Cursor) {
      if (image.size < kCursorHotspotSize) {
        group.problem =
            std::string(imageWord) + std::to_string(id) + " is too short to hold its hotspot";
        return group;
      }
      entry.wPlanes = u16At(file, image.offset);
      entry.wBitCount = u16At(file, image.offset + 2);
      image.offset += kCursorHotspotSize;
      image.size -= kCursorHotspotSize;
      // A cursor group keeps each side in a word, the height doubled as a bitmap's header
      // gives it; a cursor file keeps them in bytes, 0 standing for 256.
      entry.bWidth = static_cast<std::uint8_t>(cursorWidth & 0xFF);
      entry.bHeight = static_cast<std::uint8_t>((cursorHeight / 2) & 0xFF);
      entry.bColorCount = cursorColorCount(file.subspan(image.offset, image.size));
    }
    group.images.push_back(image);
  }
  return group;
}

}  // namespace

bool isProgramFile(std::span<const std::uint8_t> file) {
  if (file.size() < kDosNewHeaderField + 4 || u16At(file, 0) != kDosSignature) return false;
  const std::uint64_t peAt = u32At(file, kDosNewHeaderField);
  return fits(peAt, 4, file.size()) && u32At(file, peAt) == kPeSignature;
}

std::string ResourceName::display() const { return id ? std::to_string(*id) : text; }

bool ResourceName::matches(std::string_view wanted) const {
  if (id) {
    if (!wanted.empty() && wanted.front() == '#') wanted.remove_prefix(1);
    return !wanted.empty() && wanted.size() <= 5 &&
           std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoul(std::string(wanted)) == *id;
  }
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return text.size() == wanted.size() &&
         std::equal(text.begin(), text.end(), wanted.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

std::string ResourceGroup::title() const {
  return std::string(kind == IconKind::Icon ? "icon" : "cursor") + " group " + name.display() +
         ", language " + std::to_string(language);
}

int ResourceGroup::largestSide() const {
  int side = 0;
  for (const GroupImage& image : images) {
    side = std::max({side, image.entry.width(), image.entry.height()});
  }
  return side;
}

std::vector<ResourceGroup> readResourceGroups(std::span<const std::uint8_t> file) {
  const Headers headers = readHeaders(file);
  if (headers.resourceRva == 0 && headers.resourceSize == 0) return {};
  const std::optional<Mapped> root =
      mapRva(headers, file.size(), headers.resourceRva, kResourceTableSize);
  if (!root) notValid(kResourcesOutsideFile);
  // Offsets inside the directory count from its first table and reach no further than the
  // section that holds it.
  ResourceTree tree(file.subspan(root->offset, root->sectionEnd - root->offset));

  std::vector<Leaf> iconImages;
  std::vector<Leaf> cursorImages;
  std::vector<Leaf> iconGroups;
  std::vector<Leaf> cursorGroups;
  for (const TableEntry& type : tree.table(0)) {
    if ((type.nameWord & kResourceNameIsText) != 0) continue;
    switch (type.nameWord & 0xFFFF) {
      case kRtIcon:
        iconImages = leavesOf(tree, headers, file, type, false);
        break;
      case kRtCursor:
        cursorImages = leavesOf(tree, headers, file, type, false);
        break;
      case kRtGroupIcon:
        iconGroups = leavesOf(tree, headers, file, type, true);
        break;
      case kRtGroupCursor:
        cursorGroups = leavesOf(tree, headers, file, type, true);
        break;
      default:
        break;
    }
  }

  // Groups may share one directory and one image, so what they come to is counted as
  // each is read, and the reading stops as soon as it is over the cap: the entries of a
  // group that has a problem count up to the one that has it.
  std::vector<ResourceGroup> groups;
  groups.reserve(iconGroups.size() + cursorGroups.size());
  const std::uint64_t cap = kMaxGroupBytesPerFileByte * file.size();
  std::uint64_t given = 0;
  const auto add = [&](ResourceGroup group) {
    given += kIconDirSize + kIconDirEntrySize * (group.images.size() + !group.problem.empty());
    for (const GroupImage& image : group.images) given += image.size;
    if (given > cap) throw EInvalidGraphic(tooManyGroupBytesText(file.size()));
    groups.push_back(std::move(group));
  };
  const ImageTable icons = imageTable(iconImages);
  for (const Leaf& leaf : iconGroups) add(readGroup(file, leaf, IconKind::Icon, icons));
  const ImageTable cursors = imageTable(cursorImages);
  for (const Leaf& leaf : cursorGroups) add(readGroup(file, leaf, IconKind::Cursor, cursors));
  return groups;
}

std::vector<std::uint8_t> groupIconFile(std::span<const std::uint8_t> file,
                                        const ResourceGroup& group) {
  if (!group.problem.empty()) throw EInvalidGraphic(group.title() + ": " + group.problem);
  std::uint64_t total = kIconDirSize + group.images.size() * kIconDirEntrySize;
  for (const GroupImage& image : group.images) total += image.size;
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    throw EInvalidGraphic(group.title() + ": its images do not fit in one icon file");
  }
  std::vector<std::uint8_t> out;
  out.reserve(total);
  putU16(out, 0);
  putU16(out, group.kind == IconKind::Icon ? kIconTypeIcon : kIconTypeCursor);
  putU16(out, static_cast<std::uint16_t>(group.images.size()));
  std::uint32_t offset =
      static_cast<std::uint32_t>(kIconDirSize + group.images.size() * kIconDirEntrySize);
  for (const GroupImage& image : group.images) {
    const ICONDIRENTRY& entry = image.entry;
    out.push_back(entry.bWidth);
    out.push_back(entry.bHeight);
    out.push_back(entry.bColorCount);
    out.push_back(entry.bReserved);
    putU16(out, entry.wPlanes);
    putU16(out, entry.wBitCount);
    putU32(out, static_cast<std::uint32_t>(image.size));
    putU32(out, offset);
    offset += static_cast<std::uint32_t>(image.size);
  }
  for (const GroupImage& image : group.images) {
    const Bytes bytes = file.subspan(image.offset, image.size);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

const ResourceGroup* findGroup(const std::vector<ResourceGroup>& groups, std::string_view wanted) {
  for (const ResourceGroup& group : groups) {
    if (group.name.matches(wanted)) return &group;
  }
  return nullptr;
}

const ResourceGroup* largestGroup(const std::vector<ResourceGroup>& groups) {
  const ResourceGroup* best = nullptr;
  for (const ResourceGroup& group : groups) {
    if (!group.problem.empty() || group.images.empty()) continue;
    if (!best || group.largestSide() > best->largestSide() ||
        (group.largestSide() == best->largestSide() && group.images.size() > best->images.size())) {
      best = &group;
    }
  }
  return best;
}

std::string tooManyResourceEntriesText() {
  return "Program file has more resource entries than the limit of " +
         std::to_string(kMaxResourceEntries);
}

std::string tooManyGroupBytesText(std::uint64_t fileSize) {
  return "Program file's icon and cursor groups come to more than the limit of " +
         std::to_string(kMaxGroupBytesPerFileByte) + " times its " + std::to_string(fileSize) +
         " bytes";
}

}  // namespace tarvello
