// Which file a path names, whatever the spelling or the links on the way: two paths name
// the same file exactly when their identities are equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello {

// The device and inode of a file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file the path names, links followed; nothing when there is none
// (a missing file, a folder on the way that cannot be searched).
std::optional<FileIdentity> identityOf(const std::string& path);

}  // namespace tarvello
