#include "app/CommandLine.h"

#include <ostream>

namespace tarvello::cli {

int run(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
  err << "tarvello-convert: not built yet\n";
  return 2;
}

}  // namespace tarvello::cli
