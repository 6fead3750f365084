#include "cli/ProgramFiles.h"

#include <exception>
#include <filesystem>
#include <ostream>

#include "base/Messages.h"
#include "cli/IconTool.h"
#include "codecs/pe/Pe.h"
#include "io/Save.h"

namespace tarvello::icontool {

namespace {

// A resource name fit to stand in a file name: separators and control characters, which
// a crafted name may hold, become "_".
std::string fileNamePart(const std::string& name) {
  std::string part = name;
  for (char& c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
  }
  return part;
}

}  // namespace

int forEachProgramIcon(const std::string& path, std::span<const std::uint8_t> file,
                       const FailureReport& fail,
                       const std::function<int(const ProgramIcon&)>& each) {
  std::vector<ResourceGroup> groups;
  try {
    groups = readResourceGroups(file);
  } catch (...) {
    fail(path, failureMessage(std::current_exception()));
    return 1;
  }
  if (groups.empty()) {
    fail(path, kProgramNoResources);
    return 1;
  }
  const std::string stem = std::filesystem::path(path).stem().string();
  int status = 0;
  for (const ResourceGroup& group : groups) {
    ProgramIcon icon;
    icon.group = &group;
    icon.label = path + ": " + group.title();
    icon.stem =
        stem + "_" + fileNamePart(group.name.display()) + "_" + std::to_string(group.language);
    if (!group.problem.empty()) {
      fail(icon.label, group.problem);
      status = 1;
      continue;
    }
    try {
      icon.bytes = groupIconFile(file, group);
    } catch (...) {
      fail(icon.label, failureMessage(std::current_exception()));
      status = 1;
      continue;
    }
    if (each(icon) != 0) status = 1;
  }
  return status;
}

std::string programIconFileName(const ProgramIcon& icon) {
  return icon.stem + (icon.group->kind == IconKind::Cursor ? ".cur" : ".ico");
}

int writeProgramIcon(const ProgramIcon& icon, const std::string& directory, std::ostream& out,
                     std::ostream& err) {
  const std::string target = (std::filesystem::path(directory) / programIconFileName(icon)).string();
  try {
    AtomicFileWriter writer(target);
    writer.writeExact(icon.bytes.data(), icon.bytes.size());
    writer.commit();
  } catch (...) {
    err << reportLine(kProgram, icon.label, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
  out << target << '\n';
  return 0;
}

}  // namespace tarvello::icontool
