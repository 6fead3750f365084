/*
 * Builds Windows program files for tests. resourceSection lays out a resource tree and its data as
 * one section. groupResources turns an icon or cursor file into the image resources and the group
 * resource that lists them. PeFile::build wraps a section in headers. resourceSection groups
 * resources by type, name and language and sizes every table before writing anything, so each
 * offset it writes is already known; a final size check catches any mismatch between the two
 * passes. PeFile places the section at a fixed file offset and maps it at kPeSectionRva, the
 * address the section's data entries assume.
 */
#include "support/PeBuilder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "support/ByteBuilder.h"

namespace tarvello::test {

namespace {

// The high bit of an entry's second word marks an offset to another table; without it, the offset
// points at a data entry.
constexpr std::uint32_t kLeadsToTable = 0x80000000u;
constexpr std::uint32_t kNameIsText = 0x80000000u;

// Texts sort before numbers, each in ascending order, as the resource tables keep them.
struct NameOrder {
  bool operator()(const PeName& a, const PeName& b) const {
    if (a.id.has_value() != b.id.has_value()) return !a.id.has_value();
    return a.id ? *a.id < *b.id : a.text < b.text;
  }
};

// Rounds up to a multiple of `to`, which must not be zero: alignUp(13, 8) is 16, and alignUp(16,
// 8) stays 16.
std::uint32_t alignUp(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

}  // namespace

std::vector<std::uint8_t> resourceSection(const std::vector<PeResource>& resources) {
  using Languages = std::map<std::uint16_t, const PeResource*>;
  using Names = std::map<PeName, Languages, NameOrder>;
  // Each map keeps the order the tables need. Leaves point into `resources`, which must outlive
  // this call.
  std::map<std::uint16_t, Names> tree;
  for (const PeResource& resource : resources) {
    tree[resource.type][resource.name][resource.language] = &resource;
  }
  // Sizes first, so every offset is known before anything is written.
  const auto tableSize = [](std::size_t entries) {
    // Each table is a 16-byte header followed by 8 bytes per entry.
    return static_cast<std::uint32_t>(16 + 8 * entries);
  };
  // For one resource, three tables of one entry each give tablesEnd 72, data entries at 72 and
  // texts at 88.
  std::uint32_t tablesEnd = tableSize(tree.size());
  for (const auto& [type, names] : tree) {
    tablesEnd += tableSize(names.size());
    for (const auto& [name, languages] : names) tablesEnd += tableSize(languages.size());
  }
  const std::uint32_t dataEntriesAt = tablesEnd;
  const std::uint32_t textsAt = dataEntriesAt + static_cast<std::uint32_t>(16 * resources.size());
  std::map<std::string, std::uint32_t> textOffsets;
  std::vector<std::string> textOrder;
  std::uint32_t textsEnd = textsAt;
  // Each distinct text is stored once, in the order it first appears in `resources`, as a length
  // word and one 16-bit unit per character; "APP" takes 2 + 6 = 8 bytes.
  for (const PeResource& resource : resources) {
    if (!resource.name.id && !textOffsets.count(resource.name.text)) {
      textOffsets[resource.name.text] = textsEnd;
      textOrder.push_back(resource.name.text);
      textsEnd += static_cast<std::uint32_t>(2 + 2 * resource.name.text.size());
    }
  }

  ByteBuilder tables;
  ByteBuilder dataEntries;
  std::vector<std::uint8_t> data;
  // Resource data starts at the first 8-byte boundary after the texts, and each resource keeps
  // that alignment.
  std::uint32_t dataAt = alignUp(textsEnd, 8);
  std::uint32_t nextTable = tableSize(tree.size());
  std::uint32_t nextDataEntry = dataEntriesAt;
  std::vector<std::uint8_t> payload;
  // Characteristics, time stamp and version stay zero; only the counts of named and numbered
  // entries are set.
  const auto writeTable = [&](std::size_t named, std::size_t ids) {
    tables.u32(0)
        .u32(0)
        .u16(0)
        .u16(0)
        .u16(static_cast<std::uint16_t>(named))
        .u16(static_cast<std::uint16_t>(ids));
  };
  const auto nameWord = [&](const PeName& name) {
    return name.id ? std::uint32_t{*name.id} : (kNameIsText | textOffsets.at(name.text));
  };
  // Breadth first: the root, then every type's table, then every name's.
  writeTable(0, tree.size());
  std::vector<std::uint32_t> typeTables;
  for (const auto& [type, names] : tree) {
    // Type tables follow the root one after another, so each type's offset is the running total of
    // the tables before it.
    tables.u32(type).u32(kLeadsToTable | nextTable);
    typeTables.push_back(nextTable);
    nextTable += tableSize(names.size());
  }
  for (const auto& [type, names] : tree) {
    const std::size_t named =
        std::count_if(names.begin(), names.end(), [](const auto& n) { return !n.first.id; });
    // Text names sort first in each map, so the named count and the numbered remainder match the
    // order the entries are written.
    writeTable(named, names.size() - named);
    for (const auto& [name, languages] : names) {
      // nextTable carries on past the last type table, so these entries point at language tables
      // in the order they are written below.
      tables.u32(nameWord(name)).u32(kLeadsToTable | nextTable);
      nextTable += tableSize(languages.size());
    }
  }
  for (const auto& [type, names] : tree) {
    for (const auto& [name, languages] : names) {
      writeTable(0, languages.size());
      for (const auto& [language, resource] : languages) {
        // This entry lacks the high bit, so it points at a 16-byte data entry: the data's RVA, its
        // size, then two zero words.
        tables.u32(language).u32(nextDataEntry);
        nextDataEntry += 16;
        dataEntries.u32(kPeSectionRva + dataAt)
            .u32(static_cast<std::uint32_t>(resource->data.size()))
            .u32(0)
            .u32(0);
        // Pads with zeros up to this resource's aligned place. With texts ending at 96 and a first
        // resource of 5 bytes, the second lands at 104 after three zero bytes.
        payload.resize(dataAt - alignUp(textsEnd, 8));
        payload.insert(payload.end(), resource->data.begin(), resource->data.end());
        dataAt = alignUp(dataAt + static_cast<std::uint32_t>(resource->data.size()), 8);
      }
    }
  }
  ByteBuilder texts;
  for (const std::string& text : textOrder) {
    texts.u16(static_cast<std::uint16_t>(text.size()));
    for (const char c : text) texts.u16(static_cast<std::uint8_t>(c));
  }
  ByteBuilder section;
  section.bytes(tables.build()).bytes(dataEntries.build()).bytes(texts.build());
  section.zeros(alignUp(textsEnd, 8) - textsEnd).bytes(payload);
  // The table bytes must end where the first pass put the data entries, or every offset written
  // would be off.
  if (tables.size() != tablesEnd) {
    throw std::logic_error("resource section laid out wrongly");
  }
  return section.build();
}

std::vector<PeResource> groupResources(const std::vector<std::uint8_t>& iconFile, PeName name,
                                       std::uint16_t language, std::uint16_t firstId) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(iconFile.at(at) | iconFile.at(at + 1) << 8);
  };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at) | std::uint32_t{u16(at + 2)} << 16);
  };
  // A type word of 2 means a cursor; anything else is treated as an icon.
  const bool cursor = u16(2) == 2;
  const std::uint16_t count = u16(4);
  std::vector<PeResource> out;
  ByteBuilder group;
  group.u16(0).u16(cursor ? 2 : 1).u16(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    // Directory entries are 16 bytes each after the 6-byte header, with the size at +8 and the
    // image offset at +12.
    const std::size_t entry = 6 + 16 * std::size_t{i};
    const std::uint32_t size = u32(entry + 8);
    const std::uint32_t offset = u32(entry + 12);
    const std::vector<std::uint8_t> image(iconFile.begin() + offset,
                                          iconFile.begin() + offset + size);
    const auto id = static_cast<std::uint16_t>(firstId + i);
    if (cursor) {
      // Sides as words, the height doubled; the image resource starts with the hotspot.
      const int width = iconFile[entry] == 0 ? 256 : iconFile[entry];
      // A side byte of 0 means 256, so a 32x32 cursor gets 32 and 64 in its group entry.
      const int height = iconFile[entry + 1] == 0 ? 256 : iconFile[entry + 1];
      group.u16(static_cast<std::uint16_t>(width)).u16(static_cast<std::uint16_t>(2 * height));
      // The stored size grows by 4 for the two hotspot words placed before the image.
      group.u16(1).u16(32).u32(size + 4).u16(id);
      ByteBuilder data;
      data.u16(u16(entry + 4)).u16(u16(entry + 6)).bytes(image);
      out.push_back({1, PeName::number(id), language, data.build()});
    } else {
      // The entry's first 8 bytes are copied unchanged, then the size and a 16-bit image number
      // replace the offset.
      for (std::size_t b = 0; b < 8; ++b) group.u8(iconFile[entry + b]);
      group.u32(size).u16(id);
      out.push_back({3, PeName::number(id), language, image});
    }
  }
  // The group resource comes after its images, with type 12 for a cursor file and 14 for an icon
  // file.
  out.push_back(
      {static_cast<std::uint16_t>(cursor ? 12 : 14), std::move(name), language, group.build()});
  return out;
}

std::vector<std::uint8_t> PeFile::build() const {
  const std::uint16_t optionalSize = plus64_ ? 240 : 224;
  ByteBuilder file;
  // Two bytes and 0x3A zeros reach offset 0x3C, where this word points to the signature at 0x40,
  // right after it.
  file.u16(0x5A4D).zeros(0x3A).u32(0x40);  // e_lfanew
  file.u32(0x00004550);
  // COFF header: machine, sections, stamp, symbols, optional header size, characteristics.
  file.u16(plus64_ ? 0x8664 : 0x14C)
      .u16(sectionCount_.value_or(1))
      .u32(0)
      .u32(0)
      .u32(0)
      .u16(optionalSize)
      .u16(0x2102);
  const std::size_t optionalAt = file.size();
  file.u16(magic_.value_or(plus64_ ? 0x20B : 0x10B));
  // Every field before the directory count is zero; that count lies 92 bytes in for the 32-bit
  // layout and 108 for the 64-bit one.
  file.zeros((plus64_ ? 108 : 92) - 2);
  file.u32(directoryCount_);
  const std::uint32_t sectionSize = static_cast<std::uint32_t>(section_.size());
  // Sixteen slots are always written, whatever directoryCount_ says, so the header keeps its size;
  // slot 2 holds the section or the override.
  for (std::uint32_t i = 0; i < 16; ++i) {
    if (i == 2) {
      file.u32(slotRva_.value_or(kPeSectionRva)).u32(slotRva_ ? slotSize_ : sectionSize);
    } else {
      file.u32(0).u32(0);
    }
  }
  // 2 + 90 + 4 + 128 bytes make 224, and 2 + 106 + 4 + 128 make 240.
  if (file.size() != optionalAt + optionalSize) throw std::logic_error("optional header size");
  // The one section header: name, virtual size and address, raw size and pointer.
  file.text(".rsrc").zeros(3).u32(sectionSize).u32(kPeSectionRva);
  file.u32(sectionSize).u32(kPeSectionFileOffset).zeros(16);
  // The headers end short of 0x200, so zeros pad up to the section's file offset.
  file.zeros(kPeSectionFileOffset - file.size());
  file.bytes(section_);
  return file.build();
}

}  // namespace tarvello::test
