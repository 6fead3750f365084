// The words of a command line as every program here reads them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::cli {

// Gives the word after the option being read, or nothing at the end of the line.
using NextWord = std::function<std::optional<std::string>()>;

// Reads one option: returns a usage error's text, or nothing when the option is understood.
using OptionReader =
    std::function<std::optional<std::string>(const std::string& option, const NextWord& value)>;

// Walks `arguments`: a word that does not start with '-', a lone "-" and every word after
// "--" go to `paths` in order; every other word is an option handed to `readOption`, which
// may take the word after it as its value. Stops at the first usage error and returns it.
std::optional<std::string> walkArguments(const std::vector<std::string>& arguments,
                                         std::vector<std::string>& paths,
                                         const OptionReader& readOption);

}  // namespace tarvello::cli
