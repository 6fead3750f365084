// Running other programs from tests: the install checks and the independent readers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::test {

// What a command printed on its standard output and error, and how it ended.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs `arguments` through the shell, each one quoted, and waits for it.
CommandResult runCommand(const std::vector<std::string>& arguments);

// The full path of `program` when it is on PATH.
std::optional<std::filesystem::path> findProgram(const std::string& program);

}  // namespace tarvello::test
