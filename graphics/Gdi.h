// The graphics services the picture code is written against: pixel storage in every
// layout a bitmap file can describe, device-layout storage at the display depth,
// copying, stretching, converting, run-length decoding, and icons made of a colour image
// and a transparency mask. Everything is an owned object; nothing is a handle to leak.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/LargeBuffer.h"
#include "codecs/bmp/Bmp.h"
#include "codecs/bmp/PixelLayout.h"
#include "image/Color.h"

namespace tarvello {

inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t CBM_INIT = 4;
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;
inline constexpr std::uint32_t DI_NORMAL = 3;

inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int IDI_APPLICATION = 32512;

// Which way storage was made, which decides how it converts and how it is written.
enum class SurfaceKind {
  Dib,         // exactly the layout of a header (CreateDIBSection)
  Device,      // the display's own layout at the display depth (CreateCompatibleBitmap)
  Monochrome,  // one bit per pixel with a two-entry table (CreateBitmap, 1 plane, 1 bit)
};

// Pixel storage: width x height pixels in one of the bitmap-file layouts. Rows are a
// whole number of 32-bit words. Device storage at depth d is the file layout of d bits:
// bottom-up, BI_RGB (5-5-5 at 16 bits, blue-green-red-255 at 32), and at 8 bits or less
// indexes into the display's fixed colour table.
class Surface {
 public:
  SurfaceKind kind() const { return kind_; }
  int width() const { return width_; }
  int height() const { return height_; }  // always positive
  int bitsPerPixel() const { return bitsPerPixel_; }
  int planes() const { return 1; }
  bool topDown() const { return topDown_; }
  std::uint32_t compression() const { return compression_; }
  const std::array<std::uint32_t, 3>& masks() const { return masks_; }
  const std::vector<RGBQUAD>& colorTable() const { return colors_; }
  void setColorTable(std::vector<RGBQUAD> colors) { colors_ = std::move(colors); }

  std::size_t stride() const { return stride_; }
  std::size_t byteSize() const { return byteSize_; }
  // The whole storage in one block. Every shared row is given its own bytes first, which
  // costs the picture's whole size: readers of a row or two, and writers of a file, go by
  // rows instead. Not to be called while another thread uses the surface.
  std::uint8_t* bits();
  const std::uint8_t* bits() const;

  // Row y of the picture counted from its top, whatever the storage's row order. Writing
  // goes through the non-const one, which gives a shared row its own bytes first; the
  // const one reads a shared row where it is kept.
  std::uint8_t* scanLine(int y);
  const std::uint8_t* scanLine(int y) const;

  // Shared rows. A row is either kept in the storage's own bytes, or is one of a few
  // patterns that any number of rows share: new storage starts with every row the zero
  // pattern (0), and drawings that give many rows the same content (a white fill, the
  // rows a short file never reached, copied or drawn on) keep one pattern for all of them.
  // So a picture costs memory and work for the rows that differ, not for its size.
  //
  // The pattern row y shares (counted from the top), or -1 when it has bytes of its own.
  int sharedRow(int y) const;
  // The bytes of a pattern, one stride long.
  const std::uint8_t* pattern(int index) const {
    return patterns_[static_cast<std::size_t>(index)].data();
  }
  // Makes a pattern of one stride of bytes and returns its index.
  int addPattern(std::vector<std::uint8_t> row);
  // Makes row y (counted from the top) share the pattern; its own bytes are no longer read.
  void shareRow(int y, int index);
  // Forgets the patterns no row shares any more, once there are more than a few, so that a
  // surface drawn on again and again does not gather them; the patterns left are numbered
  // anew, so no index from before may be used after it.
  void dropUnusedPatterns();
  // Storage rows [first, first + count), in storage order, as one block of their own bytes,
  // for reading pixel bytes straight in. Rows never written still hold zero.
  std::uint8_t* storageRows(std::size_t first, std::size_t count);
  // The storage in order, as blocks of bytes handed to `sink`: runs of rows with bytes of
  // their own as they lie, shared rows from a buffer of a megabyte or less.
  void forEachStorageBlock(const std::function<void(const std::uint8_t*, std::size_t)>& sink) const;

  // The header that describes this storage (bottom-up rows give a positive height).
  BITMAPINFO info() const;

  // A copy shares the other's pixel bytes until either of them is written: the first
  // write through bits(), scanLine(), storageRows() or a drawing gives the writer bytes of
  // its own, copied from the shared ones, and leaves the other as it was. So a picture
  // handed on as a copy costs no pixel memory until one side draws on it.
  Surface(const Surface& other);
  // Gives this surface pixel bytes no other surface shares, before threads write its rows
  // (a write would otherwise do so, and two threads must not). Costs nothing when it has
  // them already.
  void ownPixels() const;
  // Bytes of pixel storage this surface holds alone: 0 while it shares them with a copy.
  std::size_t ownPixelBytes() const { return pixels_.use_count() > 1 ? 0 : pixels_->size(); }
  Surface& operator=(const Surface&) = delete;
  std::unique_ptr<Surface> clone() const { return std::make_unique<Surface>(*this); }

 private:
  // Storage in the layout of `info` (bit count, compression, masks, colour table, and a
  // negative height for top-down rows), zero-filled. Its size is multiplied out here
  // unchecked, so only makeStorage, which holds it to the storage limits first, builds one.
  Surface(SurfaceKind kind, const BITMAPINFO& info);
  friend std::unique_ptr<Surface> makeStorage(SurfaceKind kind, const BITMAPINFO& info);

  SurfaceKind kind_;
  int width_;
  int height_;
  int bitsPerPixel_;
  bool topDown_;
  std::uint32_t compression_;
  std::array<std::uint32_t, 3> masks_;
  std::vector<RGBQUAD> colors_;
  // The storage row that picture row y is.
  std::size_t storageRow(int y) const {
    return static_cast<std::size_t>(topDown_ ? y : height_ - 1 - y);
  }
  // Gives a storage row its own bytes, the pattern it shared.
  void ownRow(std::size_t row);
  void ownAllRows() const;

  std::size_t stride_;
  std::size_t byteSize_;
  // Zero-filled, and large pictures mapped in huge pages: a picture costs memory only
  // where pixels are written, so a short file that claims a large picture does not cost
  // its whole size. Shared with copies until one side writes (ownPixels); while shared
  // nobody writes it, so the rows never written stay zero in it.
  mutable std::shared_ptr<LargeBuffer> pixels_;
  // For each storage row: kOwnRow, kUnwrittenRow (the zero pattern, its bytes still the
  // zero they were made with), or the index of the pattern it shares.
  static constexpr std::uint32_t kOwnRow = 0xFFFFFFFFu;
  static constexpr std::uint32_t kUnwrittenRow = 0xFFFFFFFEu;
  mutable std::vector<std::uint32_t> rowState_;
  std::vector<std::vector<std::uint8_t>> patterns_;
};

// The pixel layout of existing storage.
inline pixels::Layout surfaceLayout(const Surface& surface) {
  return pixels::Layout::of(surface.bitsPerPixel(), surface.compression(), surface.masks(),
                            &surface.colorTable());
}

// A list of colours realised when pixels are decoded or copied.
struct Palette {
  std::vector<RGBQUAD> entries;
};

// The screen's drawing context: it stands for the display's format, which every
// picture made for the display takes.
class DeviceContext {};

// An icon: a colour image and a 1-bit AND mask of one size (a set mask bit is
// transparent). `alpha`, when not empty, holds width x height opacity bytes, top row
// first, for pictures that carry partial transparency; drawing then blends by it.
struct IconPicture {
  std::unique_ptr<Surface> color;
  std::unique_ptr<Surface> mask;
  std::vector<std::uint8_t> alpha;

  int width() const { return color ? color->width() : (mask ? mask->width() : 0); }
  int height() const { return color ? color->height() : (mask ? mask->height() : 0); }
  std::unique_ptr<IconPicture> clone() const;
};

// ---- Contexts and metrics -----------------------------------------------------------

// The screen's context; there is always one, never null.
std::unique_ptr<DeviceContext> GetDC();
void ReleaseDC(std::unique_ptr<DeviceContext> dc);
// BITSPIXEL or PLANES of the display; 0 for any other index.
int GetDeviceCaps(const DeviceContext& dc, int index);
// SM_CXICON or SM_CYICON: the standard icon size; 0 for any other index.
int GetSystemMetrics(int index);

// The display's fixed colour table at a depth of 8 or less: black and white at 1, the
// 16 standard colours at 4, 256 colours beginning with those 16 at 8. Empty above 8.
std::vector<RGBQUAD> displayColorTable(int depth);

// ---- Storage --------------------------------------------------------------------------
// Each creator returns the storage it made, never null. When it cannot make it, it throws
// EOutOfResources: for ENOMEM (12) over the storage limits or when memory runs out, and
// with code 0 (the generic text) for a size or layout it does not have.

// Storage in exactly the header's layout: 1, 4, 8, 16, 24 or 32 bits, BI_RGB, or
// BI_BITFIELDS at 16 and 32 bits with contiguous masks; a negative height is top-down.
// Zero-filled.
std::unique_ptr<Surface> CreateDIBSection(const BITMAPINFO& info);

// A device-layout picture decoded from a header, colour table and pixel bytes: BI_RGB,
// BI_BITFIELDS, BI_RLE8 and BI_RLE4. Run-length pixels the data never sets keep
// colour-table entry 0; no run, delta or escape writes outside the picture or reads past
// `size` bytes.
std::unique_ptr<Surface> CreateDIBitmap(const BITMAPINFO& info, const std::uint8_t* bits,
                                        std::size_t size);

// Device-layout storage at the display depth, zero-filled (black).
std::unique_ptr<Surface> CreateCompatibleBitmap(int width, int height);

// Monochrome storage, zero-filled, with the table black then white.
std::unique_ptr<Surface> CreateBitmap(int width, int height);

// ---- Drawing --------------------------------------------------------------------------

// Fills the rectangle (clipped to the surface) white. WHITENESS is the one raster
// operation; another, or a negative size, is a programming error that stops the program.
void PatBlt(Surface& target, int x, int y, int width, int height, std::uint32_t rop);

// Copies a width x height block from (sx, sy) of `source` to (x, y) of `target`, both
// clipped, converting colours between the layouts: indexed targets take the nearest
// table entry, and indexed to indexed of the same table copies the indexes unchanged.
// SRCCOPY is the one raster operation; another, or a negative size, stops the program.
void BitBlt(Surface& target, int x, int y, int width, int height, const Surface& source, int sx,
            int sy, std::uint32_t rop);

// Scales the source rectangle onto the target rectangle, nearest pixel, converting
// colours as BitBlt does; pixel for pixel when the sizes agree. SRCCOPY only, as for
// BitBlt; an empty rectangle at either end draws nothing.
void StretchBlt(Surface& target, int x, int y, int width, int height, const Surface& source, int sx,
                int sy, int sourceWidth, int sourceHeight, std::uint32_t rop);

// Reads `lines` rows from `startScan` (counted from the bottom) of `source` into `bits`,
// in the layout that `info` asks for (1, 4, 8, 16, 24 or 32 bits, BI_RGB; rows bottom-up
// unless the height is negative). Fills info.bmiColors (the display table of that depth
// at 8 bits or less) and biSizeImage. With `bits` null, only the header and table are
// filled. Returns the number of rows copied.
int GetDIBits(const Surface& source, int startScan, int lines, std::uint8_t* bits,
              BITMAPINFO& info);

// The surface's colour table (empty above 8 bits), at most 256 entries.
std::vector<RGBQUAD> GetDIBColorTable(const Surface& surface);

Palette CreatePalette(const std::vector<RGBQUAD>& colors);

// Each pixel of a surface as 0xAARRGGBB (alpha 255), row `y` counted from the top. A row
// outside the surface is a programming error that stops the program, as for writeRow.
void readRow(const Surface& surface, int y, Argb* out);
// Stores 0xAARRGGBB colours into row `y`; indexed layouts take the nearest table entry.
void writeRow(Surface& surface, int y, const Argb* in);
// One pixel, for tests and the odd lookup; rows are faster.
Argb getPixel(const Surface& surface, int x, int y);

// ---- Icons ----------------------------------------------------------------------------

// An icon of the two pictures (same size; the mask is monochrome) and optional opacity.
std::unique_ptr<IconPicture> CreateIcon(std::unique_ptr<Surface> color,
                                        std::unique_ptr<Surface> mask,
                                        std::vector<std::uint8_t> alpha = {});

// The standard application icon: 32 x 32, drawn by the program itself.
const IconPicture& LoadIconA(int id);

// Draws the icon with its top-left corner at (x, y) at its own size, clipped to the
// target. Where the mask is clear the colour replaces the background; where it is set
// the background is XOR-ed with the colour (black leaves it, any other colour inverts
// it). An icon with opacity bytes is blended by them. Width and height 0 and DI_NORMAL
// are the one drawing there is; any other size or flags stop the program.
void DrawIconEx(Surface& target, int x, int y, const IconPicture& icon, int width, int height,
                std::uint32_t flags);

}  // namespace tarvello
