// What each of the three programs does around its own work, so they start and fail alike.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

// Runs `body` as the program's main. First, a save that SIGINT, SIGTERM or SIGHUP ends
// is made to leave no temporary behind, since every program saves through one writer.
// Then the body runs inside the program's last failure boundary: the window and the
// command lines report the failures of their own work, and what still escapes them (the
// memory or a thread the system refuses before any file is reached) is written to `err`
// as one line, "PROGRAM: MESSAGE.", with exit status 1, instead of aborting the program.
// Otherwise returns the body's status.
int programMain(std::string_view program, std::ostream& err, const std::function<int()>& body);

// A command-line program's run: the words after its name, standard output and error.
using CommandLineRun = int (*)(const std::vector<std::string>& arguments, std::ostream& out,
                               std::ostream& err);

// The main of a command-line program: programMain around `run` given argv's words after
// the program's name, std::cout and std::cerr.
int commandLineMain(std::string_view program, int argc, char** argv, CommandLineRun run);

}  // namespace tarvello
