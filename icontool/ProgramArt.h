// Windows programs and libraries as sources of icons: the art of one of their icon or
// cursor groups.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Limits.h"
#include "icontool/Sources.h"

namespace tarvello {

// The art of the program file's largest group (codecs/pe largestGroup), read as the icon
// file it gives back. Fails with EInvalidGraphic kProgramNoResources when no group can be
// read, and with the program reader's or the icon reader's own failures.
Art readProgramArt(std::span<const std::uint8_t> file, const limits::Limits& caps);

// The art of the group `wanted` names (NAME or NAME:LANG, as codecs/pe chooseGroup takes
// them) when the file is a program file; any other file's art as readArt gives it. Fails
// as chooseGroup does when the program has no such group.
Art readArtOfGroup(std::span<const std::uint8_t> file, std::string_view wanted,
                   const limits::Limits& caps);

}  // namespace tarvello
