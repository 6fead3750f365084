/*
 * Runs commands through the shell and finds programs on PATH. runCommand single-quotes each
 * argument and redirects standard error into standard output. It then reads everything from the
 * pipe and turns the wait status into an exit code.
 */
#include "support/Process.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tarvello::test {

namespace {

// Single quotes keep every byte as it is, except a single quote itself.
std::string shellQuoted(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct PipeCloser {
  void operator()(std::FILE* pipe) const { ::pclose(pipe); }
};

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) line += shellQuoted(argument) + " ";
  line += "2>&1";
  // The deleter closes the pipe if reading throws.
  std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(line.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot run " + line);
  CommandResult result;
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    result.output.append(buffer.data(), count);
  }
  // Releasing first keeps the deleter from closing the pipe again; a command ended by a signal
  // gives status -1.
  const int status = ::pclose(pipe.release());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<std::filesystem::path> findProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty parts of PATH are skipped instead of standing for the current folder.
    if (folder.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / program;
    std::error_code ec;
    // Only the presence of a regular file is checked; ec stops a folder that cannot be examined
    // from throwing.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace tarvello::test
