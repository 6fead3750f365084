#include <algorithm>

#include "graphics/Display.h"
#include "graphics/Gdi.h"

namespace tarvello {

std::unique_ptr<DeviceContext> GetDC() { return std::make_unique<DeviceContext>(); }

void ReleaseDC(std::unique_ptr<DeviceContext> dc) { dc.reset(); }

// Every context stands for the display's one format, so a new one needs nothing of `dc`.
std::unique_ptr<DeviceContext> CreateCompatibleDC(const DeviceContext* /*dc*/) {
  return std::make_unique<DeviceContext>();
}

void DeleteDC(std::unique_ptr<DeviceContext> dc) { dc.reset(); }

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
  palette.entries.assign(
      colors.begin(),
      colors.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(colors.size(), 256)));
  return palette;
}

const Palette* SelectPalette(DeviceContext& dc, const Palette* palette) {
  const Palette* previous = dc.palette;
  dc.palette = palette;
  return previous;
}

// Device and DIB layouts keep their own tables (the display's fixed one, or the header's).
// Monochrome storage is the one kind whose two colours come from the context: realising a
// palette there gives its two pixel values the palette's first colours, so a copy of a
// two-colour picture keeps that picture's colours.
int RealizePalette(DeviceContext& dc) {
  if (!dc.palette || !dc.surface) return 0;
  if (dc.surface->kind() != SurfaceKind::Monochrome) return 0;
  std::vector<RGBQUAD> table = dc.surface->colorTable();
  table.resize(2);
  std::size_t n = std::min<std::size_t>(dc.palette->entries.size(), 2);
  std::copy_n(dc.palette->entries.begin(), n, table.begin());
  dc.surface->setColorTable(std::move(table));
  return static_cast<int>(n);
}

}  // namespace tarvello
