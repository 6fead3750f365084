#include "conversion/PictureKind.h"

namespace tarvello {

std::string extensionOf(std::string_view path) {
  std::size_t at = path.find_last_of(".\\:/");
  if (at == std::string_view::npos || path[at] != '.') return {};
  return std::string(path.substr(at));
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only a to z: letters outside the ASCII range keep their bytes.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

PictureKind openKind(std::string_view path) {
  return upperAscii(extensionOf(path)) == ".BMP" ? PictureKind::Bitmap : PictureKind::Icon;
}

PictureKind convertKind(std::string_view path) {
  return upperAscii(extensionOf(path)) == ".ICO" ? PictureKind::Icon : PictureKind::Bitmap;
}

const char* kindName(PictureKind kind) { return kind == PictureKind::Bitmap ? "Bitmap" : "Icon"; }

}  // namespace tarvello
