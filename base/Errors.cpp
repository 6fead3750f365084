#include "base/Errors.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarvello {

std::string systemErrorText(int code) {
  // strerror_r comes in two flavours; std::generic_category gives the same text portably.
  return std::generic_category().message(code);
}

std::string absolutePath(const std::string& path) {
  std::string full = path;
  if (path.empty() || path.front() != '/') {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    if (ec) return path;
    full = folder.string() + "/" + path;
  }
  // Only "." parts and doubled separators go. ".." stays: "x/.." is x's folder only while
  // x is a folder, and x may be a link elsewhere or not exist, so collapsing it could
  // name another file than the one meant.
  std::string result;
  std::size_t from = 0;
  while (from <= full.size()) {
    std::size_t to = full.find('/', from);
    if (to == std::string::npos) to = full.size();
    std::string_view part(full.data() + from, to - from);
    if (!part.empty() && part != ".") {
      result += '/';
      result += part;
    }
    from = to + 1;
  }
  if (result.empty()) return "/";
  if (full.back() == '/' || full.ends_with("/.")) result += '/';
  return result;
}

namespace {

std::string fileMessage(const char* verb, const std::string& path, int errorCode) {
  return std::string("Cannot ") + verb + " file \"" + absolutePath(path) + "\". " +
         systemErrorText(errorCode);
}

std::string outOfResourcesMessage(int errorCode) {
  if (errorCode == 0) return kOutOfSystemResources;
  std::string text = systemErrorText(errorCode);
  if (text.empty()) return kOutOfSystemResources;
  // The platform's buffer for this text holds 255 characters.
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& path, int errorCode)
    : Exception(fileMessage("open", path, errorCode)) {}

EFOpenError::EFOpenError(const std::string& path, int errorCode, const std::string& detail)
    : Exception(fileMessage("open", path, errorCode) + ": " + detail) {}

EFCreateError::EFCreateError(const std::string& path, int errorCode)
    : Exception(fileMessage("create", path, errorCode)) {}

EOSError::EOSError(int errorCode)
    : Exception("System Error.  Code: " + std::to_string(errorCode) + ".\r\n" +
                systemErrorText(errorCode)),
      errorCode_(errorCode) {}

EOutOfResources::EOutOfResources(int errorCode)
    : Exception(outOfResourcesMessage(errorCode)), errorCode_(errorCode) {}

}  // namespace tarvello
