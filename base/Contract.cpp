/*
 * Prints a broken promise on standard error as "file:line: function: programming error: what",
 * then aborts.
 */
#include "base/Contract.h"

#include <cstdio>
#include <cstdlib>

namespace tarvello {

void brokenPromise(const char* what, CodePlace where) {
  std::fprintf(stderr, "%s:%u: %s: programming error: %s\n", where.file, where.line, where.function,
               what);
  std::abort();
}

}  // namespace tarvello
