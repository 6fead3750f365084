#include "base/Contract.h"

#include <cstdio>
#include <cstdlib>

namespace tarvello {

void brokenPromise(const char* what, std::source_location where) {
  std::fprintf(stderr, "%s:%u: %s: programming error: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name(), what);
  std::abort();
}

}  // namespace tarvello
