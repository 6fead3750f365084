/*
 * Turns a failure into the text a user sees and builds the one-line reports the command-line
 * programs print. failureMessage picks the text by the exception's type, withFinalPeriod closes
 * it, and reportLine escapes program, path and message so that a report never spans lines.
 */
#include "base/Messages.h"

#include <cerrno>
#include <new>

#include "base/Errors.h"

namespace tarvello {

std::string withFinalPeriod(const std::string& message) {
  // Comparing as unsigned char counts UTF-8 bytes above 0x7f as coming after '.', so a message
  // ending in a non-ASCII letter still gets its period.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string failureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& error) {
    return error.message();
  } catch (const std::bad_alloc&) {
    return systemErrorText(ENOMEM);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return systemErrorText(EINVAL);
  }
}

namespace {

void appendEscaped(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // A CR LF pair counts as one line break and becomes a single space; a lone CR or LF is escaped
    // instead.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      line += ' ';
      ++i;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
}

}  // namespace

std::string reportLine(std::string_view program, std::string_view path, std::string_view message) {
  std::string line;
  appendEscaped(line, program);
  line += ": ";
  appendEscaped(line, path);
  line += ": ";
  appendEscaped(line, withFinalPeriod(std::string(message)));
  return line;
}

std::string reportLine(std::string_view program, std::string_view message) {
  std::string line;
  appendEscaped(line, program);
  line += ": ";
  appendEscaped(line, withFinalPeriod(std::string(message)));
  return line;
}

}  // namespace tarvello
