#include "cli/Arguments.h"

namespace tarvello::cli {

std::optional<std::string> walkArguments(const std::vector<std::string>& arguments,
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
      const NextWord value = [&]() -> std::optional<std::string> {
        if (i + 1 >= arguments.size()) return std::nullopt;
        return arguments[++i];
      };
      if (std::optional<std::string> problem = readOption(argument, value)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace tarvello::cli
