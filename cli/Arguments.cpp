/*
 * Builds the usage errors of the command-line tools and walks a command line into paths and
 * options. walkArguments gives each option to the caller's reader together with a NextWord that
 * consumes the following word. reportUsage turns an error into one line and exit status 2.
 */
#include "cli/Arguments.h"

#include <ostream>

#include "base/Messages.h"

namespace tarvello::cli {

UsageError wrongValue(const std::string& option, std::string_view what) {
  return {option, "takes " + std::string(what)};
}

UsageError unknownOption(const std::string& option) { return {option, "unknown option"}; }

int reportUsage(std::ostream& err, std::string_view program, const UsageError& error) {
  err << (error.word.empty() ? reportLine(program, error.message)
                             : reportLine(program, error.word, error.message))
      << '\n';
  return 2;
}

std::optional<UsageError> walkArguments(const std::vector<std::string>& arguments,
                                        std::vector<std::string>& paths,
                                        const OptionReader& readOption) {
  bool onlyPaths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (onlyPaths || argument.empty() || argument[0] != '-' || argument == "-") {
      paths.push_back(argument);
    } else if (argument == "--") {
      onlyPaths = true;
    } else {
      // The value is taken only when the reader calls it. The ++i inside then makes the loop skip
      // that word; a word the reader does not ask for is read as a path or option of its own.
      const NextWord value = [&]() -> std::optional<std::string> {
        if (i + 1 >= arguments.size()) return std::nullopt;
        return arguments[++i];
      };
      if (std::optional<UsageError> problem = readOption(argument, value)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace tarvello::cli
