// The words of a command line as every program here reads them, and the one way both
// programs say that they did not understand it.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::cli {

// A command line not understood: the word at fault (an option, a command) when one is,
// and what is wrong.
struct UsageError {
  std::string word;  // empty when no single word is at fault
  std::string message;
  bool operator==(const UsageError&) const = default;
};

// An option that was not given the value it takes, or none: "takes `what`".
UsageError wrongValue(const std::string& option, std::string_view what);

// A word starting with '-' that the command has no option for.
UsageError unknownOption(const std::string& option);

// Writes the usage error to `err` as one line, "PROGRAM: WORD: MESSAGE." or
// "PROGRAM: MESSAGE.", escaped as failure reports are, and returns 2, the exit status
// of a command line not understood.
int reportUsage(std::ostream& err, std::string_view program, const UsageError& error);

// Gives the word after the option being read, or nothing at the end of the line.
using NextWord = std::function<std::optional<std::string>()>;

// Reads one option: returns a usage error, or nothing when the option is understood.
using OptionReader =
    std::function<std::optional<UsageError>(const std::string& option, const NextWord& value)>;

// Walks `arguments`: a word that does not start with '-', a lone "-" and every word after
// "--" go to `paths` in order; every other word is an option handed to `readOption`, which
// may take the word after it as its value. Stops at the first usage error and returns it.
std::optional<UsageError> walkArguments(const std::vector<std::string>& arguments,
                                        std::vector<std::string>& paths,
                                        const OptionReader& readOption);

}  // namespace tarvello::cli
