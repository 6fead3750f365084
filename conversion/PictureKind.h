// The kind of picture a path names: decided from its extension alone, never its content.
#pragma once

#include <string>
#include <string_view>

namespace tarvello {

enum class PictureKind { Bitmap, Icon };

// The extension of a path as Open and Convert read it: from its last dot to its end, dot
// included, or empty when the last dot, slash, backslash or colon is not a dot. Slashes
// count as backslashes so folders with dots in their names behave on this system as they
// do on the desktop. Unlike the command lines' own rule (base/FileNames.h), a name that
// is only an extension (".bmp") has one.
std::string extensionOf(std::string_view path);

// Open reads a bitmap for ".BMP" (any case) and an icon for everything else.
PictureKind openKind(std::string_view path);
// Convert writes an icon for ".ICO" (any case) and a bitmap for everything else.
PictureKind convertKind(std::string_view path);

// "Bitmap" or "Icon", as the kind labels show it.
const char* kindName(PictureKind kind);

}  // namespace tarvello
