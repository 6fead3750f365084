/*
 * Reads back what an install leaves so the tests can check it: a file's raw bytes, the regular
 * files under a folder, a PNG's pixels through libpng's simplified reader, a gzip file's content
 * through zlib, and the section names of a 64-bit little-endian ELF file parsed by hand. The
 * functions share no state. gunzip and elfSectionNames read through readText, so an unreadable
 * file throws there, while content of the wrong kind gives an empty result.
 */
#include "DistSupport.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tarvello::test {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> filesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  // Directories are skipped, so an empty folder leaves no trace; lexically_relative with
  // generic_string turns root/16x16/apps/x.png into 16x16/apps/x.png.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) {
      files.insert(entry.path().lexically_relative(root).generic_string());
    }
  }
  return files;
}

PngPixels readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  PngPixels pixels;
  // The size is taken after the format is set to RGBA, giving width times height times 4 bytes;
  // stride 0 asks for rows packed with the top row first.
  pixels.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  pixels.width = static_cast<int>(image.width);
  pixels.height = static_cast<int>(image.height);
  return pixels;
}

std::optional<std::string> gunzip(const std::filesystem::path& path) {
  std::string packed = readText(path);
  z_stream stream{};
  // 16 added to the window bits asks zlib for the gzip wrapper rather than its own.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer{};
  stream.next_in = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  int result = Z_OK;
  // Each pass fills at most 4096 bytes and keeps what inflate wrote. The loop ends on
  // Z_STREAM_END, or on an error such as Z_BUF_ERROR when a truncated file runs out of input, and
  // that error gives nothing.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return text;
}

std::optional<std::set<std::string>> elfSectionNames(const std::filesystem::path& path) {
  const std::string file = readText(path);
  // Reads little-endian by shifting in from the highest byte down, so bytes 34 12 at `at` give
  // 0x1234. The bounds test subtracts rather than adds so a huge offset cannot wrap.
  auto number = [&](std::uint64_t at, int bytes) -> std::optional<std::uint64_t> {
    if (at > file.size() || static_cast<std::uint64_t>(bytes) > file.size() - at) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(file[at + static_cast<std::uint64_t>(i)]);
    }
    return value;
  };
  // Class 2 is 64-bit, data 1 little-endian: the layout of the offsets read below.
  if (file.compare(0, 4,
                   "\x7F"
                   "ELF") != 0 ||
      number(4, 1) != 2u || number(5, 1) != 1u) {
    return std::nullopt;
  }
  // Fields of the 64-bit header: where the section headers start, the size of each, their count,
  // and the index of the section that holds the names.
  auto headers = number(0x28, 8);
  auto entrySize = number(0x3A, 2);
  auto count = number(0x3C, 2);
  auto namesIndex = number(0x3E, 2);
  if (!headers || !entrySize || !count || !namesIndex || *namesIndex >= *count) {
    return std::nullopt;
  }
  // Offset 0x18 in a section header is where that section's data starts in the file; the first
  // four bytes of each header give its name's offset within that data.
  auto names = number(*headers + *namesIndex * *entrySize + 0x18, 8);
  if (!names) return std::nullopt;
  std::set<std::string> sections;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto nameAt = number(*headers + i * *entrySize, 4);
    if (!nameAt || *names + *nameAt >= file.size()) return std::nullopt;
    sections.insert(file.c_str() + *names + *nameAt);
  }
  return sections;
}

}  // namespace tarvello::test
