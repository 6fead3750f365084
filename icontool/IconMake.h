// Making one icon or cursor of several sizes out of the art of one or more pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/ico/IconAssemble.h"
#include "icontool/Sources.h"
#include "image/Rgba.h"

namespace tarvello {

// The sizes of the `windows` preset: what the desktop picks from at each display scale.
inline const std::vector<int> kWindowsSizes = {16, 20, 24, 32, 40, 48, 64, 256};
inline const std::vector<int> kFaviconSizes = {16, 32, 48};
inline const std::vector<int> kSmallSizes = {16, 24, 32, 48};
// The sizes that get 4- and 8-bit images too when classic images are asked for.
inline const std::vector<int> kClassicSizes = {16, 32, 48};

inline constexpr int kLargestIconSide = 256;

struct IconMakeOptions {
  std::vector<int> sizes = kWindowsSizes;  // each 1 to 256
  // Sizes of this side and up are stored as PNG; 0 stores none as PNG.
  int pngFrom = 256;
  bool classic = false;
  bool cursor = false;
  Hotspot hotspot;  // for the largest size; cursors only
};

// One image of the made file, as it will be written.
struct PlannedEntry {
  int size = 0;
  EntryEncoding encoding = EntryEncoding::Bgra32;
};

// The images a file of these options holds, in file order: largest size first, and within
// a size the shallowest image first (4 bits, then 8, then 32), so that readers which give a
// tie in colour count to the later entry take the 32-bit one. Sizes given twice count once.
std::vector<PlannedEntry> planEntries(const IconMakeOptions& options);

// A cursor's hotspot at `size`, from the one given for `largestSize`: scaled, rounded to
// the nearest pixel (halves up) and kept inside the image.
Hotspot scaledHotspot(Hotspot hotspot, int largestSize, int size);

// What making gives: the file's bytes and a line for each size made larger than every
// source.
struct MadeIcon {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> warnings;
};

// The file for the art of the sources (at least one picture or drawable art; pictures that
// are not square are centred on a transparent square first, whose side is the picture's
// side here). Each size takes the first picture of exactly that side untouched, else is
// drawn at that side by the first drawable art, else is resampled from the smallest
// picture larger than it, else (with a warning) scaled up from the largest. Pictures read
// a row at a time are read as they are resampled, never held whole. A drawing of another
// size than asked fails with EInvalidGraphic "Bitmap image is not valid"; a picture whose
// rows fail to read fails as they do, and then, when failedArt is given, the position in
// `art` of its source is put there. The work is shared out between the machine's cores;
// the same art and options always give the same bytes.
MadeIcon makeIcon(std::vector<Art> art, const IconMakeOptions& options,
                  std::size_t* failedArt = nullptr);

// The picture centred on its transparent square, read whole: only for a picture whose
// square is a size being made, so what is held is no larger than the output.
RgbaImage readOnSquare(const PictureRows& picture);

// The fixed pictures of every source in the order given, whether held or read a row at a
// time, each with the source it came from, and the first drawing: what an icon's and a
// macOS icon's sizes are chosen from. The drawing stays in `art`, which must outlive it.
struct ArtPictures {
  std::vector<PictureRows> pictures;
  std::vector<std::size_t> artOf;
  const Art::Drawer* drawer = nullptr;
};
ArtPictures gatherPictures(std::vector<Art>& art);

}  // namespace tarvello
