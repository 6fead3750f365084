/*
 * Maps a path's extension to the picture kind Open reads or Convert writes, and names each kind
 * for its label.
 */
#include "conversion/PictureKind.h"

#include "base/FileNames.h"

namespace tarvello {

std::string extensionOf(std::string_view path) {
  std::size_t at = path.find_last_of(".\\:/");
  // With "a.b/c" the last hit is the slash, so there is no extension.
  if (at == std::string_view::npos || path[at] != '.') return {};
  return std::string(path.substr(at));
}

PictureKind openKind(std::string_view path) {
  return upperAscii(extensionOf(path)) == ".BMP" ? PictureKind::Bitmap : PictureKind::Icon;
}

PictureKind convertKind(std::string_view path) {
  return upperAscii(extensionOf(path)) == ".ICO" ? PictureKind::Icon : PictureKind::Bitmap;
}

const char* kindName(PictureKind kind) { return kind == PictureKind::Bitmap ? "Bitmap" : "Icon"; }

}  // namespace tarvello
