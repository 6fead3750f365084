// How the graphics layer makes pixel storage of its own, beneath the creators of Gdi.h.
#pragma once

#include <memory>

#include "graphics/Gdi.h"

namespace tarvello {

// Zero-filled storage of `kind` in the layout of `info`, made only when the storage
// limits allow its size: the one way a Surface comes to be. Throws EOutOfResources for
// ENOMEM over the limits or when memory runs out. The layout is the caller's to check.
std::unique_ptr<Surface> makeStorage(SurfaceKind kind, const BITMAPINFO& info);

}  // namespace tarvello
