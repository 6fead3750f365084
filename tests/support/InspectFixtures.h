// Small icon and cursor files that each carry one defect the check names, beside a sound
// icon they are made from, for the check's tests and for comparing it with other tools.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "icontool/IconCheck.h"

namespace tarvello::test {

// Three entries and nothing to report: 16x16 and 32x32 32-bit bitmaps with their masks,
// and a 256x256 PNG.
std::vector<std::uint8_t> soundIcon();

// A file with one defect and the finding that names it, message and all.
struct BrokenIcon {
  std::string name;       // says what is wrong; with `extension`, the file's name
  std::string extension;  // ".ico" or ".cur"
  std::vector<std::uint8_t> bytes;
  FindingKind kind;
  std::string message;
};

// Its name, for test reports.
void PrintTo(const BrokenIcon& icon, std::ostream* out);

// One file per defect the check reports.
std::vector<BrokenIcon> brokenIcons();

}  // namespace tarvello::test
