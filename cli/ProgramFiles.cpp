/*
 * Reads a program's resources once and turns each icon or cursor group into a ProgramIcon named
 * for reports and files. It then hands the group's rebuilt file bytes to a caller's callback.
 * forEachProgramIcon and checkProgram share this path and differ in where failures go: to the
 * caller's FailureReport, or as error lines on `out`. Statuses stay 0 or 1 and are combined with
 * |=, so one failed group fails the run while the other groups are still handled.
 */
#include "cli/ProgramFiles.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>

#include "base/Messages.h"
#include "cli/IconTool.h"
#include "codecs/pe/Pe.h"
#include "icontool/IconCheck.h"
#include "io/Save.h"

namespace tarvello::icontool {

namespace {

// A resource name fit to stand in a file name: separators and control characters, which
// a crafted name may hold, become "_".
std::string fileNamePart(const std::string& name) {
  std::string part = name;
  for (char& c : part) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept, so names in multi-byte encodings survive.
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
  }
  return part;
}

// The label and file-name stem of a group of the program at `path`.
ProgramIcon programIcon(const std::string& path, const ResourceGroup& group) {
  ProgramIcon icon;
  // Only a pointer is kept, so the group must outlive the icon. It does inside the loops below,
  // which hold the resources for their whole run.
  icon.group = &group;
  icon.label = path + ": " + group.title();
  // For path "dir/app.exe", a group named MAINICON in language 1033 gives "app_MAINICON_1033".
  icon.stem = std::filesystem::path(path).stem().string() + "_" +
              fileNamePart(group.name.display()) + "_" + std::to_string(group.language);
  return icon;
}

// The program's resources, or nothing once `fail` has been told why there are none to use.
std::optional<ProgramResources> readOrReport(const std::string& path, ByteSource& file,
                                             const FailureReport& fail) {
  ProgramResources resources;
  try {
    resources = readProgramResources(file);
  } catch (...) {
    fail(path, failureMessage(std::current_exception()));
    return std::nullopt;
  }
  if (resources.groups.empty()) {
    fail(path, kProgramNoResources);
    return std::nullopt;
  }
  return resources;
}

// Gives the group back as its file and calls `each` with it, or reports why it cannot.
int giveBack(ProgramIcon& icon, ByteSource& file, const FailureReport& fail,
             const std::function<int(const ProgramIcon&)>& each) {
  try {
    icon.bytes = groupIconFile(file, *icon.group);
  } catch (...) {
    fail(icon.label, failureMessage(std::current_exception()));
    return 1;
  }
  // Any nonzero status from `each` becomes 1, so it can be merged with |=.
  return each(icon) != 0 ? 1 : 0;
}

std::string checkLine(const std::string& where, const Finding& finding) {
  const char* severity = severityOf(finding.kind) == Severity::Error ? "error: " : "warning: ";
  return reportLine(where, severity + finding.message);
}

}  // namespace

int forEachProgramIcon(const std::string& path, ByteSource& file, const FailureReport& fail,
                       const std::function<int(const ProgramIcon&)>& each) {
  const std::optional<ProgramResources> resources = readOrReport(path, file, fail);
  if (!resources) return 1;
  int status = 0;
  for (const ResourceGroup& group : resources->groups) {
    ProgramIcon icon = programIcon(path, group);
    if (!group.problem.empty()) {
      fail(icon.label, group.problem);
      status = 1;
      // A group with a problem is reported and skipped, and the other groups are still handled.
      continue;
    }
    status |= giveBack(icon, file, fail, each);
  }
  return status;
}

std::string programIconFileName(const ProgramIcon& icon) {
  return icon.stem + (icon.group->kind == IconKind::Cursor ? ".cur" : ".ico");
}

int checkProgram(const std::string& path, ByteSource& file, bool strict, std::ostream& out,
                 const std::function<int(const ProgramIcon&)>& checkIcon) {
  const FailureReport asError = [&out](const std::string& where, const std::string& message) {
    out << reportLine(where, "error: " + message) << '\n';
  };
  const std::optional<ProgramResources> resources = readOrReport(path, file, asError);
  if (!resources) return 1;
  int status = 0;
  const auto report = [&](const std::string& where, const std::vector<Finding>& findings) {
    for (const Finding& finding : findings) {
      out << checkLine(where, finding) << '\n';
      // With strict, warnings fail the check as well as errors.
      if (severityOf(finding.kind) == Severity::Error || strict) status = 1;
    }
  };
  for (const ResourceGroup& group : resources->groups) {
    ProgramIcon icon = programIcon(path, group);
    const std::vector<Finding> findings = inspectProgramGroup(group);
    // A group whose trouble is a missing image is neither printed as an error nor given back, but
    // its findings below are still printed.
    if (!group.problem.empty() && !group.missingImage) {
      asError(icon.label, group.problem);
      status = 1;
    } else if (group.problem.empty()) {
      status |= giveBack(icon, file, asError, checkIcon);
    }
    // A group's program findings follow whatever checkIcon printed for its own file.
    report(icon.label, findings);
  }
  report(path, inspectProgramImages(*resources));
  return status;
}

int writeProgramIcon(const ProgramIcon& icon, const std::string& directory, std::ostream& out,
                     std::ostream& err) {
  const std::string target = (std::filesystem::path(directory) / programIconFileName(icon)).string();
  try {
    AtomicFileWriter writer(target);
    writer.writeExact(icon.bytes.data(), icon.bytes.size());
    // The path is printed only after writing and commit both return without throwing.
    writer.commit();
  } catch (...) {
    err << reportLine(kProgram, icon.label, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
  out << target << '\n';
  return 0;
}

}  // namespace tarvello::icontool
