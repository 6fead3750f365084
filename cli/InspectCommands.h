// tarvello-icon list, check and extract: what an icon or cursor file holds, what is wrong
// with it, and its images as separate pictures.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "icontool/IconCheck.h"

namespace tarvello::icontool {

// Each file's work writes only to the streams it is given and returns the file's own
// status (0, or 1 when it failed or, for check, when it has errors), so files can be run
// side by side into buffers of their own and printed in order. Pictures are decoded under
// the caps the command was given.

// The entries of one file: a line each, or one JSON object when `json` is set.
int listFile(const std::string& path, bool json, const limits::Limits& caps, std::ostream& out,
             std::ostream& err);

// The findings of one file, a line each on `out` ("FILE: error: ..."); warnings count as
// errors when `strict` is set. A file that cannot be read is reported on `err`.
int checkFile(const std::string& path, bool strict, const limits::Limits& caps, std::ostream& out,
              std::ostream& err);

struct ExtractOptions {
  std::string directory = ".";
  bool bitmap = false;  // a 32-bit bitmap with alpha instead of a PNG
  // Each icon or cursor group of a program file as a whole icon or cursor file instead.
  bool wholeIcons = false;
  std::optional<EntryChoice> entry;
};

// Writes the file's images (or the one chosen) into the options' folder as
// NAME_INDEX_WxH_BPP.png (or .bmp), each path on `out` once written. A program file's
// groups are taken apart each as an icon named NAME_GROUP_LANG, or written whole as
// NAME_GROUP_LANG.ico (or .cur) with wholeIcons. The caller puts a
// 32-bit display in force, so colours come out exact.
int extractFile(const std::string& path, const ExtractOptions& options, const limits::Limits& caps,
                std::ostream& out, std::ostream& err);

// The subcommands as tarvello-icon runs them (arguments after the subcommand's name).
int runList(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int runCheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int runExtract(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tarvello::icontool
