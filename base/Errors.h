// The failures of the program: each kind names its cause and carries the text shown to the user.
#pragma once

#include <exception>
#include <string>

namespace tarvello {

// Messages that more than one layer raises, spelled once.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kOutOfSystemResources = "Out of system resources";
inline constexpr const char* kIconImageNotValid = "Icon image is not valid";
inline constexpr const char* kBitmapImageNotValid = "Bitmap image is not valid";
inline constexpr const char* kCannotChangeIconSize = "Cannot change the size of an icon";

// The system's text for an error code (the C library's text for an errno value).
std::string systemErrorText(int code);

// The path made absolute against the working folder, as the file messages name it.
std::string absolutePath(const std::string& path);

// The base of every failure: a message text and nothing else.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A file could not be opened for reading: "Cannot open file "<full path>". <system text>".
class EFOpenError : public Exception {
 public:
  EFOpenError(const std::string& path, int errorCode);
  // The same, with the system's text followed by what the program adds: "<system text>:
  // <detail>".
  EFOpenError(const std::string& path, int errorCode, const std::string& detail);
};

// A file could not be created: "Cannot create file "<full path>". <system text>".
class EFCreateError : public Exception {
 public:
  EFCreateError(const std::string& path, int errorCode);
};

// A file is shorter than the structures it announces.
class EReadError : public Exception {
 public:
  EReadError() : Exception(kStreamReadError) {}
};

// Fewer bytes were written than asked.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception(kStreamWriteError) {}
};

// A picture's content is not valid for its kind.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// An operation that the picture's state does not allow.
class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};

// A platform failure with a code: "System Error.  Code: <code>.\r\n<system text>".
class EOSError : public Exception {
 public:
  explicit EOSError(int errorCode);
  int errorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// The platform could not make a context or storage: the system's text, or the generic one.
class EOutOfResources : public Exception {
 public:
  // A code of 0 means the platform gave no reason.
  explicit EOutOfResources(int errorCode = 0);
  int errorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// A misuse of the working image list.
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tarvello
