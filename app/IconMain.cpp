#include <iostream>

#include "cli/IconTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tarvello::icontool::run(arguments, std::cout, std::cerr);
}
