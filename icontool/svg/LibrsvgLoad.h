// librsvg, cairo and GIO are opened the first time a drawing needs them, not when the
// program starts: with the fifty libraries they bring they take longer to map and bind
// than making a whole icon from a PNG takes, and most runs draw no SVG at all.
#pragma once

namespace tarvello {

// The library whose dependencies give every function the SVG drawing calls.
inline constexpr const char* kLibrsvgFile = "librsvg-2.so.2";
inline constexpr const char* kLibrsvgMissing =
    "SVG drawing needs librsvg (librsvg-2.so.2), which could not be loaded";

}  // namespace tarvello
