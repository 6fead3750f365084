/*
 * Dispatches the tarvello-icon command line: the first argument picks one of the subcommands in
 * kSubcommands, which is handed the remaining arguments, while help and version are answered here
 * and anything else is a usage error. Both the help text and the list of names given in errors
 * walk that same table.
 */
#include "cli/IconTool.h"

#include <array>
#include <ostream>

#include "cli/Arguments.h"
#include "cli/InspectCommands.h"
#include "cli/MakeCommand.h"

namespace tarvello::icontool {

namespace {

// Each subcommand lives in a file of its own and joins the program here.
constexpr std::array<Subcommand, 4> kSubcommands{{
    {"make", "make an icon or cursor of several sizes from pictures", runMake},
    {"list", "list the entries of icons and cursors", runList},
    {"check", "report what is wrong with icons and cursors", runCheck},
    {"extract", "write the images of icons and cursors as PNG or bitmap files", runExtract},
}};

void printUsage(std::ostream& out) {
  out << "usage: tarvello-icon COMMAND [OPTIONS] ...\n"
         "       tarvello-icon COMMAND --help\n"
         "       tarvello-icon --help | --version\n"
         "\n"
         "Makes, lists, checks and takes apart icon (.ico) and cursor (.cur) files.\n"
         "\n"
         "Commands:\n";
  for (const Subcommand& command : kSubcommands) {
    // Pads each name to a ten-column field so the summaries line up; "list" is followed by six
    // spaces.
    out << "  " << command.name << std::string(10 - command.name.size(), ' ') << command.summary
        << '\n';
  }
}

// "make, list, check or extract".
std::string commandNames() {
  std::string names;
  for (std::size_t i = 0; i < kSubcommands.size(); ++i) {
    // Each name after the first is preceded by a comma, except the last, which takes "or", giving
    // "make, list, check or extract".
    if (i > 0) names += i + 1 == kSubcommands.size() ? " or " : ", ";
    names += kSubcommands[i].name;
  }
  return names;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) {
    return cli::reportUsage(err, kProgram, {"", "a COMMAND is needed: " + commandNames()});
  }
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h" || first == "help") {
    if (first == "help" && arguments.size() > 1) {
      // "help make" is rewritten as "make --help", so the subcommand prints its own usage; any
      // words after the command name are dropped.
      return run({arguments[1], "--help"}, out, err);
    }
    printUsage(out);
    return 0;
  }
  if (first == "--version") {
    out << kProgram << ' ' << TARVELLO_VERSION << '\n';
    return 0;
  }
  for (const Subcommand& command : kSubcommands) {
    if (command.name == first) {
      return command.run({arguments.begin() + 1, arguments.end()}, out, err);
    }
  }
  // A lone "-" is not taken as an option and is reported as an unknown command.
  if (first.size() > 1 && first[0] == '-') {
    return cli::reportUsage(err, kProgram, cli::unknownOption(first));
  }
  return cli::reportUsage(err, kProgram, {first, "unknown command"});
}

}  // namespace tarvello::icontool
