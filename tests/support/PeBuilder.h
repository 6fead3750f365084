// Windows program files made in tests: the headers, one resource section and the
// resource tree in it, every part open to a bad value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::test {

// A resource's name as the tree stores it: a number, or an ASCII text.
struct PeName {
  std::optional<std::uint16_t> id;
  std::string text;
  static PeName number(std::uint16_t value) { return {value, {}}; }
  static PeName named(std::string value) { return {std::nullopt, std::move(value)}; }
};

struct PeResource {
  std::uint16_t type = 0;
  PeName name;
  std::uint16_t language = 1033;
  std::vector<std::uint8_t> data;
};

// Where the resource section is mapped and where it lies in the files PeFile makes.
inline constexpr std::uint32_t kPeSectionRva = 0x1000;
inline constexpr std::uint32_t kPeSectionFileOffset = 0x200;

// The resource section of these resources as a linker lays it out: the root table of
// types (ascending), a table of names for each type (texts first, then numbers), a table
// of languages for each name, the data entries, the name texts, then each resource's
// data at an 8-byte boundary. The data entries give RVAs inside a section mapped at
// kPeSectionRva.
std::vector<std::uint8_t> resourceSection(const std::vector<PeResource>& resources);

// A group resource for an icon file made by the codecs' assembler: the file's directory
// with each entry's offset turned into the image number `firstId + index`, and the images
// as RT_ICON (or RT_CURSOR, hotspot first) resources of those numbers.
std::vector<PeResource> groupResources(const std::vector<std::uint8_t>& iconFile, PeName name,
                                       std::uint16_t language, std::uint16_t firstId);

// A whole program file around a resource section.
class PeFile {
 public:
  explicit PeFile(std::vector<std::uint8_t> section) : section_(std::move(section)) {}

  PeFile& plus64(bool value = true) {
    plus64_ = value;
    return *this;
  }
  PeFile& magic(std::uint16_t value) {
    magic_ = value;
    return *this;
  }
  // The resource directory slot's RVA and size, when they are not the section's own.
  PeFile& resourceSlot(std::uint32_t rva, std::uint32_t size) {
    slotRva_ = rva;
    slotSize_ = size;
    return *this;
  }
  // A section count other than the one section the file has.
  PeFile& sectionCount(std::uint16_t value) {
    sectionCount_ = value;
    return *this;
  }
  // A data directory count other than 16; 0 leaves no resource slot.
  PeFile& directoryCount(std::uint32_t value) {
    directoryCount_ = value;
    return *this;
  }

  std::vector<std::uint8_t> build() const;

 private:
  std::vector<std::uint8_t> section_;
  bool plus64_ = false;
  std::optional<std::uint16_t> magic_;
  std::optional<std::uint32_t> slotRva_;
  std::uint32_t slotSize_ = 0;
  std::optional<std::uint16_t> sectionCount_;
  std::uint32_t directoryCount_ = 16;
};

}  // namespace tarvello::test
