// The caps every fuzz target reads under.
#pragma once

#include "base/Limits.h"

namespace tarvello::fuzz {

// The program's own caps, as its command lines put them in force. A fuzzing run does not
// shrink them: what a file within them may cost is exactly what the run's memory and time
// budgets (scripts/fuzz) are there to catch, so an input that makes a reader allocate or
// work past them is a finding rather than a refusal.
inline limits::Limits caps() { return limits::Limits::inForce(); }

}  // namespace tarvello::fuzz
