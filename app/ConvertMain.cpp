#include <iostream>

#include "app/CommandLine.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tarvello::cli::run(arguments, std::cout, std::cerr);
}
