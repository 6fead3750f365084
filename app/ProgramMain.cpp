#include "app/ProgramMain.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/Messages.h"
#include "io/Save.h"

namespace tarvello {

namespace {

// The heap is made ready for a picture's working storage before any of it is taken: a
// program converts one or a few pictures and ends, so memory it gives back is better kept
// for the next step than returned to the system and faulted in afresh, a 4 KiB page at a
// time at several microseconds each. So blocks up to 32 MiB come from the heap instead of
// mappings of their own, the heap is never trimmed, every thread takes from the one heap,
// and the heap grows 64 MiB ahead at once (address space only), advised to be backed by
// huge pages: where the system has them, a megabyte touched costs one fault, not 256.
void prepareHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kAhead = std::size_t{64} << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, static_cast<int>(kAhead));
  mallopt(M_ARENA_MAX, 1);
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  // A block past what the heap holds makes it grow by the block and the padding now
  // (volatile, or the compiler drops a block that is never used).
  void* volatile probe = std::malloc(std::size_t{1} << 20);
  const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::free(probe);
  const std::uintptr_t first = (before + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = after / kHugePage * kHugePage;
  // Advice only: without huge pages the heap works as before.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

int programMain(std::string_view program, std::ostream& err, const std::function<int()>& body) {
  prepareHeap();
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
