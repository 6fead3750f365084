// Promises one part of the program makes another, checked where they are relied on.
#pragma once

#include <source_location>

namespace tarvello {

// Prints `what` with the place of the broken promise, then stops the program.
[[noreturn]] void brokenPromise(const char* what, std::source_location where);

// Stops the program when `condition` is false. Only for what a caller inside the program
// controls (a raster operation, a row number, a size it worked out): a file's content
// never reaches here, it fails with its message. The check stays in every build, since
// quietly drawing nothing would hide the fault.
inline void expects(bool condition, const char* what,
                    std::source_location where = std::source_location::current()) {
  if (!condition) [[unlikely]]
    brokenPromise(what, where);
}

}  // namespace tarvello
