/*
 * Looks up a path's device and inode with stat, which follows links, giving nothing when stat
 * fails.
 */
#include "io/FileIdentity.h"

#include <sys/stat.h>

namespace tarvello {

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace tarvello
