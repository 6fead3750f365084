// The command-line programs run in the test's own process, their streams caught.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/ConvertTool.h"
#include "cli/IconTool.h"

namespace tarvello::test {

// What a run printed on each stream and its exit status.
struct Result {
  int status;
  std::string out;
  std::string err;
};

template <typename Program>
Result runProgram(Program program, const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = program(arguments, out, err);
  return {status, out.str(), err.str()};
}

// tarvello-convert with these arguments.
inline Result runTool(const std::vector<std::string>& arguments) {
  return runProgram(cli::run, arguments);
}

// tarvello-icon with these arguments.
inline Result runIcon(const std::vector<std::string>& arguments) {
  return runProgram(icontool::run, arguments);
}

}  // namespace tarvello::test
