// The program file reader on arbitrary bytes: the headers, the resource tree, every
// group given back as its file, and that file read back as an icon's directory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "codecs/ico/Directory.h"
#include "codecs/pe/ProgramResources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (!tarvello::isProgramFile(file)) return 0;
  try {
    const std::vector<tarvello::ResourceGroup> groups = tarvello::readResourceGroups(file);
    tarvello::largestGroup(groups);
    for (const tarvello::ResourceGroup& group : groups) {
      try {
        const std::vector<std::uint8_t> icon = tarvello::groupIconFile(file, group);
        tarvello::listIconEntries(icon);
      } catch (const tarvello::Exception&) {
      }
    }
  } catch (const tarvello::Exception&) {
  }
  return 0;
}
