// SVG drawings as a source of `make`: recognised by their root element, drawn directly at
// every size an icon asks for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Limits.h"
#include "icontool/Sources.h"

namespace tarvello {

inline constexpr const char* kSvgNotValid = "SVG drawing is not valid";
inline constexpr const char* kSvgHasNoSize =
    "SVG drawing has no size: it gives neither a width and height nor a viewBox";
inline constexpr const char* kSvgEmpty = "SVG drawing is empty: its size has no area";

// A document past this, once any gzip compression is undone, is refused before it is
// parsed: the largest icon art is a fraction of it, and it keeps a small .svgz from
// unpacking into a parse of gigabytes.
inline constexpr std::int64_t kMaxSvgBytes = std::int64_t{16} << 20;
// "SVG drawing is larger than 16 MiB".
std::string svgTooLargeText(std::int64_t bytes = kMaxSvgBytes);

// The work one drawing may ask for, counted before librsvg parses the document, so that a
// small file can neither hold the tool for seconds at each size nor fill its memory. The
// count is of elements as drawn: a referenced element (by <use>, a pattern, a filter, a
// marker) counts again at each reference, a filter primitive counts as a pass over the
// picture, and long path data counts by its points. The caps are far past what icon art
// uses (the Tango icons cost a few hundred) and keep a drawing under about half a second
// of processor time and 64 MiB at the eight Windows sizes.
struct SvgBudget {
  std::int64_t maxCost = 6000;
  // Elements within elements; libxml2 stops at 256 of its own accord.
  std::int64_t maxDepth = 256;
  // Cells of one convolution kernel (order x order), each a read per pixel. librsvg 2.54
  // ends the process on kernels from 24 x 24 up, so the cap stays below them.
  std::int64_t maxKernelCells = 400;
  // Octaves of one turbulence, each a noise pass per pixel.
  std::int64_t maxOctaves = 24;
};
inline constexpr std::int64_t kSvgFilterPrimitiveCost = 100;
// A convolution reads each cell of its kernel for each pixel: a kernel of 20 x 20 costs
// as much as a whole drawing may.
inline constexpr std::int64_t kSvgKernelCellCost = 30;
// A morphology filter reads its radius's worth of neighbours for each pixel, so it costs a
// primitive for each unit of radius too.
// Numbers of path data (a point is two) that cost as much as one element.
inline constexpr std::int64_t kSvgPathNumbersPerCost = 4;
// "SVG drawing has more than 6000 elements to draw", and the like for each budget.
std::string svgOverBudgetText(const std::string& what, std::int64_t limit);

// Whether `file` is an XML document whose root element is `svg` (of any prefix), plain
// or gzip-compressed: the prolog, comments and a document type may come before it.
bool isSvgDocument(std::span<const std::uint8_t> file);

// What the document refers to outside itself (images, stylesheets, fonts, other
// documents and external entities, by URL or path), in the order first given, each once.
// Only references within the document (#id) and data: URLs are not listed.
std::vector<std::string> svgExternalReferences(std::string_view document);

// The art of an SVG file: a drawer that draws the whole document at any side, its box
// fitted and centred on a transparent square, as librsvg draws it. External references
// are never loaded (the document is read with no base to resolve them against); they are
// named in one warning. Fails with EInvalidGraphic: svgTooLargeText(), kSvgNotValid,
// kSvgHasNoSize, kSvgEmpty or svgOverBudgetText().
// Sides are drawn no larger than an icon's, so caps only bound the drawing's storage.
Art readSvgArt(std::span<const std::uint8_t> file, const limits::Limits& caps);

// The row for the table of sources, which tarvello-icon adds at its start.
SourceKind svgSourceKind();

}  // namespace tarvello
