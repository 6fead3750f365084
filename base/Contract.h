// Promises one part of the program makes another, checked where they are relied on.
#pragma once

namespace tarvello {

// Where a promise was relied on. Filled in by the compiler's built-ins rather than
// std::source_location, which the clang that fuzzing builds with on Debian 12 (14, with
// libstdc++ 12) does not offer; g++ and clang both give these as default arguments at
// the caller's place.
struct CodePlace {
  const char* file;
  unsigned line;
  const char* function;
};

// Prints `what` with the place of the broken promise, then stops the program.
[[noreturn]] void brokenPromise(const char* what, CodePlace where);

// Stops the program when `condition` is false. Only for what a caller inside the program
// controls (a raster operation, a row number, a size it worked out): a file's content
// never reaches here, it fails with its message. The check stays in every build, since
// quietly drawing nothing would hide the fault.
inline void expects(bool condition, const char* what, const char* file = __builtin_FILE(),
                    unsigned line = __builtin_LINE(), const char* function = __builtin_FUNCTION()) {
  if (!condition) [[unlikely]]
    brokenPromise(what, CodePlace{file, line, function});
}

}  // namespace tarvello
