// tarvello-convert: its command line, and its run over the conversion by path.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvello::cli {

inline constexpr const char* kProgram = "tarvello-convert";

// Runs `tarvello-convert` with the given arguments (without the program name), writing
// to `out` and `err`. Returns the exit status: 0 all converted, 1 something failed,
// 2 a usage error.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tarvello::cli
