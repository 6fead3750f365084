// TBitmap: a raster picture read from and written to bitmap files (.bmp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "io/Stream.h"
#include "graphics/Gdi.h"

namespace tarvello {

// What a bitmap holds: its storage (none when empty) and the facts carried over from
// its file. Copies of a bitmap share one of these until either changes it.
struct BitmapImage {
  std::unique_ptr<Surface> surface;
  // A device-layout picture keeps the DIB copy it was last written from. At 32 bits
  // there is none: the device storage already has the file's layout and is written as is.
  std::unique_ptr<Surface> dibCopy;
  std::optional<Palette> palette;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  // A size given before its other side, waiting until both are non-zero.
  int width = 0;
  int height = 0;
};

// A bitmap: empty, in one of the file layouts (DIB layout) or in the display's own
// layout (device layout). Copies share their image until one of them changes it.
class TBitmap {
 public:
  TBitmap();
  TBitmap(const TBitmap& other) = default;
  TBitmap& operator=(const TBitmap& other) = default;

  // Reads a bitmap file whole; on any failure the bitmap keeps its previous picture.
  void LoadFromFile(const std::string& path);
  // Reads from the stream's position to its end. A header claiming more pixels than
  // limits::maxPixels() fails with EInvalidGraphic naming its size and the limit.
  void LoadFromStream(ReadStream& stream);
  // Writes the bitmap as an uncompressed bitmap file; the target is replaced only once
  // the whole file is written.
  void SaveToFile(const std::string& path);
  void SaveToStream(WriteStream& stream);

  int Width() const;
  int Height() const;  // always positive
  // Sizing a new, empty bitmap: once both sides are non-zero it becomes a white
  // device-layout picture of that size.
  void SetWidth(int width);
  void SetHeight(int height);

  bool Empty() const { return !image_->surface; }
  bool isDeviceLayout() const;
  // The storage, or null when empty.
  const Surface* surface() const { return image_->surface.get(); }
  // A surface to draw on; a shared image is copied first so other copies stay as they are.
  Surface* Canvas();
  const BitmapImage& image() const { return *image_; }

  // A device-layout copy of a DIB-layout bitmap (monochrome for 1 bit per pixel, else
  // the display depth, colours through the colour table); null when the bitmap is empty
  // or already in device layout, whose own storage then serves.
  std::unique_ptr<Surface> deviceCopy() const;

 private:
  // New storage of the given size, white, with the old picture copied to its top-left.
  void resize(int width, int height);

  std::shared_ptr<BitmapImage> image_;
};

}  // namespace tarvello
