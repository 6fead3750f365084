/*
 * Answers context and metric queries from the display in force, so each query reflects whatever
 * setDisplay or ScopedDisplay last put there, and builds palettes from colour lists.
 */
#include <algorithm>

#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {

std::unique_ptr<DeviceContext> GetDC() { return std::make_unique<DeviceContext>(); }

void ReleaseDC(std::unique_ptr<DeviceContext> dc) { dc.reset(); }

// The context itself carries nothing; every context gives the same answers.
int GetDeviceCaps(const DeviceContext& /*dc*/, int index) {
  const Display& display = currentDisplay();
  if (index == BITSPIXEL) return display.bitsPerPixel;
  if (index == PLANES) return display.planes;
  return 0;
}

int GetSystemMetrics(int index) {
  const Display& display = currentDisplay();
  if (index == SM_CXICON) return display.iconWidth;
  if (index == SM_CYICON) return display.iconHeight;
  return 0;
}

Palette CreatePalette(const std::vector<RGBQUAD>& colors) {
  // A logical palette holds at most 256 entries.
  Palette palette;
  // A list of 300 colours keeps its first 256; a shorter list is copied whole, and an empty one
  // gives an empty palette.
  palette.entries.assign(
      colors.begin(),
      colors.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(colors.size(), 256)));
  return palette;
}

}  // namespace tarvello
