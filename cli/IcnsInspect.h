// tarvello-icon list, check and extract for macOS icon files: the same lines and files
// as for icons and cursors, in the terms of the elements such a file is made of.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "cli/InspectCommands.h"

namespace tarvello::icontool {

// A line for the file and one for each element ("  3: 'ic11' 32x32 (16x16@2x), PNG, 1203
// bytes at offset 96"); returns the file's status.
int listIcns(const std::string& path, std::span<const std::uint8_t> file,
             const limits::Limits& caps, std::ostream& out);

// What follows the "file" key of the file's JSON object: its type, count and entries,
// then the closing brace; keys always in the same order.
void writeIcnsJsonBody(std::span<const std::uint8_t> file, const limits::Limits& caps,
                       std::ostream& out);

// The findings, a line each on `out`; the status check gives.
int checkIcns(const std::string& path, std::span<const std::uint8_t> file, bool strict,
              const limits::Limits& caps, std::ostream& out);

// Each image element (or the one chosen) as NAME_INDEX_WxH_32.png (or .bmp) in the
// options' folder, each path on `out` once written.
int extractIcns(const std::string& path, std::span<const std::uint8_t> file,
                const ExtractOptions& options, const limits::Limits& caps, std::ostream& out,
                std::ostream& err);

}  // namespace tarvello::icontool
