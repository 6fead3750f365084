/*
 * Reads the art of a Windows program's icon or cursor groups. readProgramArt takes the largest
 * group, and readArtOfGroup takes a named one or passes any other file to readArt. Each chosen
 * group is rebuilt as an icon file and read as fixed pictures.
 */
#include "icontool/ProgramArt.h"

#include <vector>

#include "base/Errors.h"
#include "codecs/pe/Pe.h"
#include "codecs/pe/ProgramResources.h"

namespace tarvello {

namespace {

Art groupArt(std::span<const std::uint8_t> file, const ResourceGroup& group,
             const limits::Limits& caps) {
  return Art::fixed(readIconArt(groupIconFile(file, group), caps));
}

}  // namespace

Art readProgramArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  const ResourceGroup* group = largestGroup(groups);
  if (!group) throw EInvalidGraphic(kProgramNoResources);
  return groupArt(file, *group, caps);
}

Art readArtOfGroup(std::span<const std::uint8_t> file, std::string_view wanted,
                   const limits::Limits& caps) {
  // Checked first, so a file that is not a program never reaches readResourceGroups.
  if (!isProgramFile(file)) return readArt(file, caps);
  const std::vector<ResourceGroup> groups = readResourceGroups(file);
  return groupArt(file, chooseGroup(groups, wanted), caps);
}

}  // namespace tarvello
