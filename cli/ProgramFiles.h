// list, check and extract on Windows programs and libraries: each icon or cursor group
// among their resources is handled as the icon or cursor file it gives back.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "codecs/pe/ProgramResources.h"
#include "io/ByteSource.h"

namespace tarvello::icontool {

// One group of a program file, given back as its file.
struct ProgramIcon {
  const ResourceGroup* group = nullptr;
  // What reports name it by: "PATH: icon group MAINICON, language 1033".
  std::string label;
  // What files written from it are named after: "STEM_MAINICON_1033".
  std::string stem;
  std::vector<std::uint8_t> bytes;
};

// Where a failure concerns (a file's path or a group's label) and its message.
using FailureReport = std::function<void(const std::string& where, const std::string& message)>;

// Calls `each` with every group of the program file in turn, and `fail` for the file when
// it cannot be read or holds no group, and for each group that cannot be given back.
// Returns 1 when anything failed or any call of `each` returned other than 0, else 0.
// Only the file's headers, resource directory and groups are read, and each group's
// images when it is given back.
int forEachProgramIcon(const std::string& path, ByteSource& file, const FailureReport& fail,
                       const std::function<int(const ProgramIcon&)>& each);

// The name the group's file is written by: STEM.ico, or STEM.cur for a cursor group.
std::string programIconFileName(const ProgramIcon& icon);

// check on a program file: each group given back is checked by `checkIcon` (its status
// returned), and the findings only programs have are printed on `out` as check prints
// findings: a group's after its own icon's, the image resources no group names last.
// Failures to read the file, and other problems of a group, are printed as errors.
int checkProgram(const std::string& path, ByteSource& file, bool strict, std::ostream& out,
                 const std::function<int(const ProgramIcon&)>& checkIcon);

// Writes the group's file into `directory` as STEM.ico (or .cur) and its path on `out`; a
// failure is reported on `err`. Returns the status.
int writeProgramIcon(const ProgramIcon& icon, const std::string& directory, std::ostream& out,
                     std::ostream& err);

// Refusal of --format ico for a file that is no program.
inline constexpr const char* kWholeIconsOfProgramsOnly =
    "--format ico takes the icon and cursor groups out of Windows programs and libraries; "
    "this file is none";

}  // namespace tarvello::icontool
