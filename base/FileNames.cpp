/*
 * Splits paths into a name part and an extension, and compares ASCII letters without regard to
 * case; a dot in a folder's name never makes an extension.
 */
#include "base/FileNames.h"

#include <algorithm>

namespace tarvello {

namespace {

// Only a to z shift, by 32; every other byte is kept, including bytes past ASCII.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

bool sameAsciiLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view fileExtensionOf(std::string_view path) {
  const std::string_view name = fileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  // A name whose only dot leads it has no extension: "a/.icon1" gives an empty view.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

bool hasFileExtension(std::string_view path, std::string_view extension) {
  return sameAsciiLetters(fileExtensionOf(path), extension);
}

std::string withFileExtension(std::string_view path, std::string_view extension) {
  // When there is no extension nothing is cut: with ".ico", "a/b" gives "a/b.ico" and "x.bmp"
  // gives "x.ico".
  std::string changed(path.substr(0, path.size() - fileExtensionOf(path).size()));
  changed += extension;
  return changed;
}

}  // namespace tarvello
