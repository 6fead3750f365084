// The sources `make` takes art from: one table of the kinds of file it reads, each told
// by its content and read as art, either pictures of fixed sizes or a drawing that can be
// made at any size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "image/Rgba.h"
#include "image/RowSource.h"

namespace tarvello {

// The art of one source: pictures of fixed sizes (a bitmap's one, an icon's one a size),
// held whole or read a row at a time, or, for art that can be drawn at any size, a drawer
// the icon maker asks for each size.
struct Art {
  // The art drawn on a `side` x `side` square (side 1 to 256). The icon maker calls it for
  // several sizes at once from several threads.
  using Drawer = std::function<RgbaImage(int side)>;

  std::vector<RgbaImage> pictures;
  Drawer drawAt;  // empty for fixed pictures
  // Fixed pictures read from their file as they are needed, after `pictures`.
  std::vector<PictureRows> streamed;
  // One line for each thing the source asked for and did not get, said once when it is
  // read: "external image 'photo.png' is not loaded".
  std::vector<std::string> warnings;

  static Art fixed(std::vector<RgbaImage> pictures) { return {std::move(pictures), {}, {}, {}}; }
  static Art drawn(Drawer drawer) { return {{}, std::move(drawer), {}, {}}; }
  static Art rows(std::vector<PictureRows> pictures) { return {{}, {}, std::move(pictures), {}}; }
  bool drawable() const { return static_cast<bool>(drawAt); }
};

// The file a source's streamed pictures read from, shared by all of them.
using SourceBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One kind of file `make` reads.
struct SourceKind {
  const char* name;  // as a person names the kind: "bitmap", "PNG"
  // Whether the file is of this kind, told by its first bytes and never by its name.
  bool (*recognises)(std::span<const std::uint8_t> file);
  // The file's art, read under caps; fails with the kind's own messages.
  Art (*read)(std::span<const std::uint8_t> file, const limits::Limits& caps);
  // The same art as pictures read a row at a time when the icon maker needs them, with
  // every check of the headers made now; null for a kind read only whole.
  Art (*stream)(SourceBytes file, const limits::Limits& caps) = nullptr;
};

// Every kind of source, in the order files are tried against them: adding a kind of
// source is adding a row here. The kinds a program added follow the table's.
std::span<const SourceKind> sourceKinds();

// Adds a kind read through a library that only some programs carry: drawing SVG needs
// librsvg, which only tarvello-icon links, so that program adds the kind at its start,
// before any source is read and before any thread is started.
void addSourceKind(const SourceKind& kind);

// The kind that recognises the file, or null for none.
const SourceKind* sourceKindOf(std::span<const std::uint8_t> file);

// The message for a file of no kind, naming each the program reads: "Not a bitmap, icon,
// macOS icon, PNG, JPEG, WebP or Windows program picture".
std::string notAPictureText();

// The art of a file of any kind in the table, read under caps. Fails with EInvalidGraphic
// notAPictureText() for any other content.
Art readArt(std::span<const std::uint8_t> file, const limits::Limits& caps);

// The art of a file of any kind in the table as streamed pictures where the kind can
// read them so, else as readArt gives it: what `make` reads, so that what it holds follows
// the sizes it makes rather than the sizes its sources claim. Fails as readArt does for
// anything the headers show, and for a picture longer than limits::kMaxDimension on a
// side with EInvalidGraphic naming its size and that limit; failures of the pixels come
// when they are read.
Art streamArt(std::vector<std::uint8_t> file, const limits::Limits& caps);

// "PNG picture is larger than 16384 pixels on a side": a PNG source over `side`
// (Limits::maxPngSourceSide).
std::string pngTooLargeText(std::int64_t side = limits::kMaxPngSourceDimension);
inline constexpr const char* kPngNotValid = "PNG picture is not valid";

// A standalone PNG file as RGBA: every colour type and depth, tRNS kept, interlacing
// undone, gamma ignored. Fails with EInvalidGraphic pngTooLargeText() over the side cap,
// naming its size and the limit over caps.maxPixels, and kPngNotValid for a damaged stream.
RgbaImage readPngRgba(std::span<const std::uint8_t> file, const limits::Limits& caps);

// Each distinct size of an icon or cursor file as RGBA, in the order the directory first
// gives each size: of several images of one size, the one of most bits per pixel (a PNG
// image counts as 32), the first of equals. Fails with EInvalidGraphic
// "Icon image is not valid" for a damaged directory or image; images are read under caps.
std::vector<RgbaImage> readIconArt(std::span<const std::uint8_t> file, const limits::Limits& caps);

}  // namespace tarvello
