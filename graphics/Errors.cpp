/*
 * Builds the message texts of the file, system and resource exceptions from an error code, naming
 * files by their absolute path.
 */
#include "graphics/Errors.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvello {

std::string systemErrorText(int code) {
  // strerror_r comes in two flavours; std::generic_category gives the same text portably.
  return std::generic_category().message(code);
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  // When the path cannot be made absolute, it is reported as given; otherwise its "." and ".."
  // parts are folded out.
  return ec ? path : full.lexically_normal().string();
}

namespace {

// For verb "open", the text reads Cannot open file "<absolute path>". followed by the system's
// text for the code.
std::string fileMessage(const char* verb, const std::string& path, int errorCode) {
  return std::string("Cannot ") + verb + " file \"" + absolutePath(path) + "\". " +
         systemErrorText(errorCode);
}

std::string outOfResourcesMessage(int errorCode) {
  // Code 0, or a code the system has no text for, falls back to kOutOfSystemResources.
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

EFCreateError::EFCreateError(const std::string& path, int errorCode)
    : Exception(fileMessage("create", path, errorCode)) {}

// The code is kept in errorCode_ as well as written into the message.
EOSError::EOSError(int errorCode)
    : Exception("System Error.  Code: " + std::to_string(errorCode) + ".\r\n" +
                systemErrorText(errorCode)),
      errorCode_(errorCode) {}

EOutOfResources::EOutOfResources(int errorCode) : Exception(outOfResourcesMessage(errorCode)) {}

}  // namespace tarvello
