// What the command lines read from a file's name: its name part, its extension, and
// letters compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace tarvello {

// Bytes a to z upper-cased; every other byte, letters beyond ASCII included, kept.
std::string upperAscii(std::string_view text);

// Whether two texts are the same once a to z are upper-cased.
bool sameAsciiLetters(std::string_view a, std::string_view b);

// The name part of a path: what follows its last '/'.
std::string_view fileNameOf(std::string_view path);

// The extension of a path's name part, from its last dot to its end, dot included; empty
// when the name has no dot, or only the one that leads it (".icon1" is a hidden file's
// whole name, not an extension).
std::string_view fileExtensionOf(std::string_view path);

// Whether the path's extension is `extension` (".cur"), a to z in either case.
bool hasFileExtension(std::string_view path, std::string_view extension);

// The path with its extension replaced by `extension` (".ico"), or with it added when
// the name has none.
std::string withFileExtension(std::string_view path, std::string_view extension);

}  // namespace tarvello
