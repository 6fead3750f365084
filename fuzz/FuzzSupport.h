// What every fuzz target sets up before its first input.
#pragma once

#include "graphics/Limits.h"

namespace tarvello::fuzz {

// A fuzzing run gives each input a couple of seconds and a couple of gigabytes; pictures
// near the full storage cap would spend both on copying zeros rather than on finding
// faults, so the cap is lowered for these runs. The cap itself is tested on its own.
inline void prepare() {
  static const bool prepared = [] {
    limits::setMaxStorageBytes(std::int64_t{4} << 20);
    return true;
  }();
  (void)prepared;
}

}  // namespace tarvello::fuzz
