// The command-line tool's parsing and its run over the conversion commands.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvello::cli {

// Runs `tarvello-convert` with the given arguments (without the program name), writing
// to `out` and `err`. Returns the exit status: 0 all converted, 1 something failed,
// 2 a usage error.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tarvello::cli
