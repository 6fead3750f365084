// The display the program draws for: its colour depth and its standard icon size.
#pragma once

namespace tarvello {

// What the platform would report of its screen. Present-day true-colour displays
// report 32 bits in one plane and a 32 x 32 standard icon.
struct Display {
  int bitsPerPixel = 32;
  int planes = 1;
  int iconWidth = 32;
  int iconHeight = 32;

  // bits per pixel times planes: the depth of device-layout storage.
  int depth() const { return bitsPerPixel * planes; }
};

// The display in force for the whole process.
const Display& currentDisplay();

// Replaces the display in force (the command-line tool's --depth, tests).
void setDisplay(const Display& display);

// Puts a display in force for one scope and restores the previous one after it.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const Display& display);
  ~ScopedDisplay();
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;

 private:
  Display previous_;
};

// Whether a depth is one the device layouts exist for: 1, 4, 8, 16, 24 or 32.
bool isSupportedDepth(int depth);

}  // namespace tarvello
