/*
 * Provides temporary folders that remove themselves, whole-file reads, and paths to the public
 * test files, throwing when those files are absent.
 */
#include "support/TestFiles.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarvello::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder, so path_ holds
  // the real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::string path = file(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators keep every byte, whitespace included.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path corpusDir() {
  std::filesystem::path dir = TARVELLO_CORPUS_DIR;
  std::error_code ec;
  // A missing folder is a broken checkout, never a reason to pass without the files.
  if (!std::filesystem::is_directory(dir, ec)) {
    throw std::runtime_error("the public test files are missing: " + dir.string());
  }
  return dir;
}

std::string corpusFile(const std::string& relative) {
  std::filesystem::path path = corpusDir() / relative;
  std::error_code ec;
  // Each file is checked too, so a missing one fails here by name rather than at its first read.
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw std::runtime_error("a public test file is missing: " + path.string());
  }
  return path.string();
}

}  // namespace tarvello::test
