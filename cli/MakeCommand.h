// `tarvello-icon make`: one icon or cursor of several sizes from one or more pictures.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvello::icontool {

// Runs `make` with the arguments after its name; exit 0 made, 1 failed, 2 usage.
int runMake(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tarvello::icontool
