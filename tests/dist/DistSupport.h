// Helpers for checking what `cmake --install` puts on a desktop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/Process.h"

namespace tarvello::test {

// The text of a file; throws when it cannot be read.
std::string readText(const std::filesystem::path& path);

// Every regular file under `root`, as paths relative to it with forward slashes.
std::set<std::string> filesUnder(const std::filesystem::path& root);

// A PNG decoded to straight 8-bit RGBA, top row first; empty when it cannot be read.
struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
PngPixels readPng(const std::filesystem::path& path);

// The content of a gzip file; nothing when it is not one.
std::optional<std::string> gunzip(const std::filesystem::path& path);

// The names of the sections of a 64-bit little-endian ELF file; nothing when it is not one.
std::optional<std::set<std::string>> elfSectionNames(const std::filesystem::path& path);

}  // namespace tarvello::test
