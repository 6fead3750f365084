#include "codecs/pe/ProgramResources.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/pe/Pe.h"
#include "codecs/png/Png.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

using Bytes = std::span<const std::uint8_t>;
using Held = std::vector<std::uint8_t>;

[[noreturn]] void notValid(const std::string& cause) {
  throw EInvalidGraphic(std::string(kProgramNotValid) + ": " + cause);
}

// Whether `count` bytes at `offset` lie inside a span of `size` bytes, compared without
// any sum that could wrap.
bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

// A program file read where its structures lie. The headers, the resource tables and the
// groups' directories are small and lie close together, so they are read in blocks that
// are kept; the images, which are most of a library, are read only when a group is given
// back, each straight from the file.
class ProgramBytes {
 public:
  explicit ProgramBytes(ByteSource& source) : source_(source), size_(source.size()) {}

  std::uint64_t size() const { return size_; }

  // `count` bytes at `offset`, which the caller has found inside the file. A file cut
  // shorter since it was opened fails as a short read.
  Held bytes(std::uint64_t offset, std::uint64_t count) {
    if (!fits(offset, count, size_)) throw EReadError();
    Held out;
    out.reserve(static_cast<std::size_t>(count));
    while (count > 0) {
      const Held& held = block(offset / kBlockSize);
      const std::uint64_t into = offset % kBlockSize;
      if (into >= held.size()) throw EReadError();
      const std::uint64_t n = std::min<std::uint64_t>(count, held.size() - into);
      out.insert(out.end(), held.begin() + static_cast<std::ptrdiff_t>(into),
                 held.begin() + static_cast<std::ptrdiff_t>(into + n));
      offset += n;
      count -= n;
    }
    return out;
  }

  // `count` bytes at `offset` read from the file itself and not kept: an image.
  Held image(std::uint64_t offset, std::uint64_t count) {
    if (!fits(offset, count, size_)) throw EReadError();
    Held out = source_.read(offset, static_cast<std::size_t>(count));
    if (out.size() != count) throw EReadError();
    return out;
  }

 private:
  const Held& block(std::uint64_t index) {
    const auto found = blocks_.find(index);
    if (found != blocks_.end()) return found->second;
    // Tables spread over the whole file are read again rather than all held.
    if (blocks_.size() >= kMaxBlocks) blocks_.clear();
    return blocks_.emplace(index, source_.read(index * kBlockSize, kBlockSize)).first->second;
  }

  static constexpr std::uint64_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kMaxBlocks = 256;
  ByteSource& source_;
  std::uint64_t size_;
  std::unordered_map<std::uint64_t, Held> blocks_;
};

bool isProgram(ProgramBytes& file) {
  if (file.size() < kDosNewHeaderField + 4) return false;
  const Held dos = file.bytes(0, kDosNewHeaderField + 4);
  ByteReader reader(dos);
  if (reader.u16() != kDosSignature) return false;
  reader.seek(kDosNewHeaderField);
  const std::uint64_t peAt = reader.u32();
  if (!fits(peAt, 4, file.size())) return false;
  const Held signature = file.bytes(peAt, 4);
  return ByteReader(signature).u32() == kPeSignature;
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

Headers readHeaders(ProgramBytes& file) {
  if (!isProgram(file)) notValid(kProgramHeadersPastEnd);
  const Held dos = file.bytes(kDosNewHeaderField, 4);
  const std::uint64_t coffAt = std::uint64_t{ByteReader(dos).u32()} + 4;
  if (!fits(coffAt, kCoffHeaderSize, file.size())) notValid(kProgramHeadersPastEnd);
  const Held coff = file.bytes(coffAt, kCoffHeaderSize);
  ByteReader coffFields(coff);
  coffFields.skip(2);  // the machine
  const std::uint16_t sectionCount = coffFields.u16();
  coffFields.skip(12);  // time stamp, symbol table and its count
  const std::uint16_t optionalSize = coffFields.u16();
  const std::uint64_t optionalAt = coffAt + kCoffHeaderSize;
  if (!fits(optionalAt, optionalSize, file.size()) || optionalSize < 2) {
    notValid(kProgramHeadersPastEnd);
  }
  const Held optional = file.bytes(optionalAt, optionalSize);
  ByteReader optionalFields(optional);
  const std::uint16_t magic = optionalFields.u16();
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
  if (fits(countAt, 4, optional.size()) && fits(slotAt, kDataDirectorySize, optional.size())) {
    optionalFields.seek(countAt);
    if (optionalFields.u32() > kResourceDirectoryIndex) {
      optionalFields.seek(slotAt);
      headers.resourceRva = optionalFields.u32();
      headers.resourceSize = optionalFields.u32();
    }
  }
  const std::uint64_t sectionsAt = optionalAt + optionalSize;
  const std::uint64_t tableSize = std::uint64_t{sectionCount} * kSectionHeaderSize;
  if (!fits(sectionsAt, tableSize, file.size())) notValid(kProgramHeadersPastEnd);
  const Held table = file.bytes(sectionsAt, tableSize);
  ByteReader reader(table);
  headers.sections.reserve(sectionCount);
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    reader.seek(i * kSectionHeaderSize + 8);  // past the section's name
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
std::string utf8FromUtf16(Bytes bytes) {
  constexpr std::uint32_t kReplacement = 0xFFFD;
  std::vector<std::uint32_t> units(bytes.size() / 2);
  ByteReader reader(bytes);
  for (std::uint32_t& unit : units) unit = reader.u16();
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
      const std::uint32_t low = units[i + 1];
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
// walk long. Offsets count from the directory's first table and reach no further than
// the section that holds it.
class ResourceTree {
 public:
  ResourceTree(ProgramBytes& file, std::uint64_t at, std::uint64_t size)
      : file_(file), at_(at), size_(size) {}

  std::vector<TableEntry> table(std::uint32_t offset) {
    if (!seen_.insert(offset).second) notValid(kResourceTableLoops);
    const Held header = area(offset, kResourceTableSize);
    ByteReader counts(header);
    counts.skip(12);  // characteristics, time stamp and version
    const std::uint64_t named = counts.u16();
    const std::uint64_t count = named + counts.u16();
    entriesRead_ += count;
    if (entriesRead_ > kMaxResourceEntries) throw EInvalidGraphic(tooManyResourceEntriesText());
    const Held bytes = area(std::uint64_t{offset} + kResourceTableSize, count * kResourceEntrySize);
    ByteReader reader(bytes);
    std::vector<TableEntry> entries(count);
    for (TableEntry& entry : entries) {
      entry.nameWord = reader.u32();
      entry.target = reader.u32();
    }
    return entries;
  }

  ResourceName name(std::uint32_t word) {
    ResourceName name;
    if ((word & kResourceNameIsText) == 0) {
      name.id = static_cast<std::uint16_t>(word & 0xFFFF);
      return name;
    }
    const std::uint64_t at = word & ~kResourceNameIsText;
    const Held length = area(at, 2);
    name.text = utf8FromUtf16(area(at + 2, std::uint64_t{ByteReader(length).u16()} * 2));
    return name;
  }

  // The data entry's RVA and size.
  std::pair<std::uint32_t, std::uint32_t> data(std::uint32_t offset) {
    const Held entry = area(offset, kResourceDataEntrySize);
    ByteReader reader(entry);
    const std::uint32_t rva = reader.u32();
    return {rva, reader.u32()};
  }

 private:
  Held area(std::uint64_t offset, std::uint64_t count) {
    if (!fits(offset, count, size_)) notValid(kResourcesOutsideFile);
    return file_.bytes(at_ + offset, count);
  }

  ProgramBytes& file_;
  std::uint64_t at_;
  std::uint64_t size_;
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

std::vector<Leaf> leavesOf(ResourceTree& tree, const Headers& headers, std::uint64_t fileSize,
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
      if (const auto mapped = mapRva(headers, fileSize, rva, size)) leaf.offset = mapped->offset;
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
  ByteReader reader(image);
  reader.seek(14);  // the bitmap header's bit count
  const std::uint16_t bits = reader.u16();
  return bits >= 1 && bits < 8 ? static_cast<std::uint8_t>(1u << bits) : 0;
}

// Reads a group's directory and finds its images. The numbers its entries name are added
// to `named`, those after a missing image too, so an image only a broken group names is
// not taken for one no group names.
ResourceGroup readGroup(ProgramBytes& file, const Leaf& leaf, IconKind kind,
                        const ImageTable& images, std::unordered_set<std::uint16_t>& named) {
  ResourceGroup group;
  group.kind = kind;
  group.name = leaf.name;
  group.language = leaf.language;
  if (!leaf.offset) {
    group.problem = "its directory lies outside the file";
    return group;
  }
  if (leaf.size < kGroupHeaderSize) {
    group.problem = "its directory is shorter than its header";
    return group;
  }
  const Held header = file.bytes(*leaf.offset, kGroupHeaderSize);
  ByteReader headerFields(header);
  headerFields.skip(4);  // reserved and type, which the group's resource type settles
  const std::uint16_t count = headerFields.u16();
  if (!fits(kGroupHeaderSize, std::uint64_t{count} * kGroupEntrySize, leaf.size)) {
    group.problem = "its directory is shorter than its " + std::to_string(count) + " entries";
    return group;
  }
  const Held entries =
      file.bytes(*leaf.offset + kGroupHeaderSize, std::uint64_t{count} * kGroupEntrySize);
  ByteReader reader(entries);
  group.images.resize(count);
  for (GroupImage& image : group.images) {
    ICONDIRENTRY& entry = image.entry;
    if (kind == IconKind::Icon) {
      entry.bWidth = reader.u8();
      entry.bHeight = reader.u8();
      entry.bColorCount = reader.u8();
      entry.bReserved = reader.u8();
      entry.wPlanes = reader.u16();
      entry.wBitCount = reader.u16();
    } else {
      // A cursor group keeps each side in a word, the height doubled as a bitmap's header
      // gives it; a cursor file keeps them in bytes, 0 standing for 256.
      entry.bWidth = static_cast<std::uint8_t>(reader.u16() & 0xFF);
      entry.bHeight = static_cast<std::uint8_t>((reader.u16() / 2) & 0xFF);
      reader.skip(4);  // planes and bit count, which a cursor file's entry has no room for
    }
    image.groupBytes = reader.u32();
    image.id = reader.u16();
    named.insert(image.id);
  }
  const char* imageWord = kind == IconKind::Icon ? "icon image " : "cursor image ";
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    GroupImage& image = group.images[i];
    const std::string imageName = imageWord + std::to_string(image.id);
    const Leaf* found = findImage(images, image.id, group.language);
    if (!found) {
      group.problem = "names " + imageName + ", which the file does not hold";
      group.missingImage = image.id;
    } else if (!found->offset) {
      group.problem = imageName + " lies outside the file";
    } else if (kind == IconKind::Cursor && found->size < kCursorHotspotSize) {
      group.problem = imageName + " is too short to hold its hotspot";
    }
    if (!group.problem.empty()) {
      // The entries before the broken one are what is counted of it against the cap.
      group.images.resize(i);
      return group;
    }
    image.offset = *found->offset;
    image.size = found->size;
    image.resourceSize = found->size;
    if (kind == IconKind::Cursor) {
      const Held start =
          file.bytes(image.offset, std::min<std::uint64_t>(found->size, kCursorHotspotSize + 16));
      ByteReader hotspot(start);
      image.entry.wPlanes = hotspot.u16();
      image.entry.wBitCount = hotspot.u16();
      image.offset += kCursorHotspotSize;
      image.size -= kCursorHotspotSize;
      image.entry.bColorCount = cursorColorCount(Bytes(start).subspan(kCursorHotspotSize));
    }
  }
  return group;
}

// Whether `text` is a decimal number that fits a word, and which.
std::optional<std::uint16_t> wordNumber(std::string_view text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned long value = std::stoul(std::string(text));
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

bool isProgramFile(std::span<const std::uint8_t> file) {
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  return isProgramFile(*source);
}

bool isProgramFile(ByteSource& file) {
  ProgramBytes bytes(file);
  return isProgram(bytes);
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

ProgramResources readProgramResources(ByteSource& source) {
  ProgramBytes file(source);
  const Headers headers = readHeaders(file);
  if (headers.resourceRva == 0 && headers.resourceSize == 0) return {};
  const std::optional<Mapped> root =
      mapRva(headers, file.size(), headers.resourceRva, kResourceTableSize);
  if (!root) notValid(kResourcesOutsideFile);
  ResourceTree tree(file, root->offset, root->sectionEnd - root->offset);

  std::vector<Leaf> iconImages;
  std::vector<Leaf> cursorImages;
  std::vector<Leaf> iconGroups;
  std::vector<Leaf> cursorGroups;
  for (const TableEntry& type : tree.table(0)) {
    if ((type.nameWord & kResourceNameIsText) != 0) continue;
    switch (type.nameWord & 0xFFFF) {
      case kRtIcon:
        iconImages = leavesOf(tree, headers, file.size(), type, false);
        break;
      case kRtCursor:
        cursorImages = leavesOf(tree, headers, file.size(), type, false);
        break;
      case kRtGroupIcon:
        iconGroups = leavesOf(tree, headers, file.size(), type, true);
        break;
      case kRtGroupCursor:
        cursorGroups = leavesOf(tree, headers, file.size(), type, true);
        break;
      default:
        break;
    }
  }

  // Groups may share one directory and one image, so what they come to is counted as
  // each is read, and the reading stops as soon as it is over the cap: the entries of a
  // group that has a problem count up to the one that has it. However large the file,
  // what its groups come to stays within the storage cap too.
  ProgramResources resources;
  std::vector<ResourceGroup>& groups = resources.groups;
  groups.reserve(iconGroups.size() + cursorGroups.size());
  const auto storage = static_cast<std::uint64_t>(limits::maxStorageBytes());
  const std::uint64_t cap = std::min(kMaxGroupBytesPerFileByte * file.size(), storage);
  std::uint64_t given = 0;
  const auto add = [&](ResourceGroup group) {
    given += kIconDirSize + kIconDirEntrySize * (group.images.size() + !group.problem.empty());
    for (const GroupImage& image : group.images) given += image.size;
    if (given > cap) {
      throw EInvalidGraphic(
          cap == storage
              ? limits::overByteLimitText("Program file's icon and cursor groups", given, cap)
              : tooManyGroupBytesText(file.size()));
    }
    groups.push_back(std::move(group));
  };
  const auto readKind = [&](IconKind kind, const std::vector<Leaf>& groupLeaves,
                            const std::vector<Leaf>& imageLeaves) {
    const ImageTable images = imageTable(imageLeaves);
    std::unordered_set<std::uint16_t> named;
    for (const Leaf& leaf : groupLeaves) add(readGroup(file, leaf, kind, images, named));
    for (const Leaf& leaf : imageLeaves) {
      if (named.count(*leaf.name.id) == 0) {
        resources.unnamedImages.push_back({kind, *leaf.name.id, leaf.language, leaf.size});
      }
    }
  };
  readKind(IconKind::Icon, iconGroups, iconImages);
  readKind(IconKind::Cursor, cursorGroups, cursorImages);
  return resources;
}

std::vector<ResourceGroup> readResourceGroups(std::span<const std::uint8_t> file) {
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  return readProgramResources(*source).groups;
}

std::vector<std::uint8_t> groupIconFile(ByteSource& source, const ResourceGroup& group) {
  if (!group.problem.empty()) throw EInvalidGraphic(group.title() + ": " + group.problem);
  std::uint64_t total = kIconDirSize + group.images.size() * kIconDirEntrySize;
  for (const GroupImage& image : group.images) total += image.size;
  const auto storage = static_cast<std::uint64_t>(limits::maxStorageBytes());
  if (total > storage) {
    throw EInvalidGraphic(group.title() + ": " +
                          limits::overByteLimitText("Its icon file", total, storage));
  }
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    throw EInvalidGraphic(group.title() + ": its images do not fit in one icon file");
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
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
  ProgramBytes file(source);
  for (const GroupImage& image : group.images) {
    const Held bytes = file.image(image.offset, image.size);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<std::uint8_t> groupIconFile(std::span<const std::uint8_t> file,
                                        const ResourceGroup& group) {
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  return groupIconFile(*source, group);
}

const ResourceGroup& chooseGroup(const std::vector<ResourceGroup>& groups,
                                 std::string_view wanted) {
  for (const ResourceGroup& group : groups) {
    if (group.name.matches(wanted)) return group;
  }
  // A name that holds a colon itself was taken whole above.
  const std::size_t colon = wanted.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view name = wanted.substr(0, colon);
    const std::string_view language = wanted.substr(colon + 1);
    const std::optional<std::uint16_t> number = wordNumber(language);
    std::vector<std::uint16_t> present;
    for (const ResourceGroup& group : groups) {
      if (!group.name.matches(name)) continue;
      if (number && group.language == *number) return group;
      present.push_back(group.language);
    }
    if (!present.empty()) throw EInvalidGraphic(noLanguageText(name, language, present));
  }
  throw EInvalidGraphic(noGroupText(wanted));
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

std::string noGroupText(std::string_view wanted) {
  return "Program file has no icon or cursor group named " + std::string(wanted);
}

std::string noLanguageText(std::string_view name, std::string_view language,
                           const std::vector<std::uint16_t>& present) {
  std::string text = "Program file has no icon or cursor group " + std::string(name) +
                     " in language " + std::string(language) + "; it has ";
  for (std::size_t i = 0; i < present.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::string(name) + ":" + std::to_string(present[i]);
  }
  return text;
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
