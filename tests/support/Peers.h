// Independent readers of the files the program writes: Pillow, ImageMagick and icotool,
// run as separate programs. A reader that is missing or fails throws, so an interop test
// fails rather than passes without its peer (scripts/setup installs all three).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Process.h"

namespace tarvello::test {

// A picture as a peer decoded it: 8-bit RGBA, top row first, alpha not premultiplied.
struct PeerPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Every image of an icon file as Pillow decodes it, in directory order (`IcoFile.frame`).
// A cursor file is read as the icon file it would be with its type word set to 1.
std::vector<PeerPicture> pillowIconEntries(const std::string& path);

// A bitmap or PNG file as Pillow decodes it.
PeerPicture pillowPicture(const std::string& path);

// Image `index` of an icon or cursor file (or the one image of a bitmap or PNG file, index 0)
// as ImageMagick decodes it.
PeerPicture imageMagickPicture(const std::string& path, int index = 0);

// What `icotool -l` prints for the file (standard output and error together) and its status.
CommandResult icotoolList(const std::string& path);

}  // namespace tarvello::test
