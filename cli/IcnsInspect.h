// tarvello-icon list, check and extract for macOS icon files: the same lines and files
// as for icons and cursors, in the terms of the elements such a file is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "cli/InspectCommands.h"
#include "codecs/ico/Ico.h"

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

// The name extract gives image element `index` of a macOS icon named after `stem`, whose
// picture is `size`: STEM_INDEX_WxH_32.png, or .bmp when `bitmap`.
std::string icnsExtractName(const std::string& stem, std::size_t index, ImageSize size,
                            bool bitmap);

}  // namespace tarvello::icontool
