// Files for tests: a private temporary folder per test, and the public corpus.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvello::test {

// A fresh folder that is removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to `name` inside the folder and returns its path.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> readFile(const std::string& path);

// The folder of the public BMP and ICO files kept in the repository; throws when it is
// missing, so a test that needs the files fails rather than passes without them.
std::filesystem::path corpusDir();

// The path of one public test file, given relative to that folder; throws when it is missing.
std::string corpusFile(const std::string& relative);

}  // namespace tarvello::test
