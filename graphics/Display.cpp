/*
 * Keeps one process-wide Display in a function-local static, made with its defaults on first use;
 * setDisplay overwrites it and ScopedDisplay restores an earlier copy.
 */
#include "graphics/Display.h"

namespace tarvello {

namespace {
Display& displayInForce() {
  static Display display;
  return display;
}
}  // namespace

const Display& currentDisplay() { return displayInForce(); }

void setDisplay(const Display& display) { displayInForce() = display; }

// The previous display is copied before the new one is set, so the destructor puts back what was
// in force.
ScopedDisplay::ScopedDisplay(const Display& display) : previous_(currentDisplay()) {
  setDisplay(display);
}

ScopedDisplay::~ScopedDisplay() { setDisplay(previous_); }

bool isSupportedDepth(int depth) {
  switch (depth) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

}  // namespace tarvello
