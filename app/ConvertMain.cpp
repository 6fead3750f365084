#include <iostream>

#include "cli/ConvertTool.h"
#include "io/Save.h"

int main(int argc, char** argv) {
  // Ctrl-C or a kill in the middle of a save leaves no temporary file behind.
  tarvello::removeSaveTemporariesOnSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tarvello::cli::run(arguments, std::cout, std::cerr);
}
