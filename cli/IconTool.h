// tarvello-icon: icons and cursors for today's desktops, one subcommand a task.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::icontool {

inline constexpr const char* kProgram = "tarvello-icon";

// A subcommand takes the arguments after its name and reports as the program does:
// failures one line each on `err` through reportLine, exit 0 success, 1 a failure,
// 2 a command line not understood (one line through cli::reportUsage).
using SubcommandRun = int (*)(const std::vector<std::string>& arguments, std::ostream& out,
                              std::ostream& err);

struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for the program's own help
  SubcommandRun run;
};

// Runs `tarvello-icon` with the given arguments (without the program name).
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tarvello::icontool
