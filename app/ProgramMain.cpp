#include "app/ProgramMain.h"

#include <exception>
#include <iostream>

#include "base/Messages.h"
#include "io/Save.h"

namespace tarvello {

int programMain(std::string_view program, std::ostream& err, const std::function<int()>& body) {
  removeSaveTemporariesOnSignals();
  try {
    return body();
  } catch (...) {
    err << reportLine(program, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
}

int commandLineMain(std::string_view program, int argc, char** argv, CommandLineRun run) {
  return programMain(program, std::cerr, [&] {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return run(arguments, std::cout, std::cerr);
  });
}

}  // namespace tarvello
