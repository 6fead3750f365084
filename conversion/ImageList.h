// The working image list: slots of one size at the display depth, each with a 1-bit mask.
#pragma once

#include <memory>
#include <vector>

#include "formats/Bitmap.h"
#include "formats/Icon.h"
#include "graphics/Gdi.h"

namespace tarvello {

// The texts of the working image list's failures.
inline constexpr const char* kInvalidImageList = "Invalid ImageList";
inline constexpr const char* kInvalidImageSize = "Invalid image size";

// One image of the list: colour at the display depth, a 1-bit mask (set = transparent)
// and, for an icon that carries partial transparency, its opacity bytes. It has the
// shape of an icon, so drawing and taking it out use the icon services.
using ImageSlot = IconPicture;

// The list object itself, made on the first add and emptied, never remade, when the
// list's size changes; the slot size is the list's own.
struct ImageListStore {
  std::vector<ImageSlot> slots;
};

// The image list of the main window. Setting a side clears it; the store is created
// inside Add or AddIcon and nowhere else.
class TCustomImageList {
 public:
  TCustomImageList(int width = 24, int height = 24);

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int width);
  void SetHeight(int height);

  // Removes every image.
  void Clear();
  // Number of images; 0 before the store exists.
  int Count() const;

  // Adds a bitmap, with `mask` or (when null) the all-black default mask, so a bitmap
  // added alone has no transparent pixel. Returns the new index, or -1 when the bitmap
  // holds no picture (nothing is added).
  int Add(const TBitmap& image, const TBitmap* mask);
  // Adds an icon's picture and mask, decoding the icon first. Returns the new index.
  int AddIcon(TIcon& icon);

  // Draws image `index` onto `bitmap`, sized to the list first (white where the image is
  // transparent). False when there is no such image.
  bool GetBitmap(int index, TBitmap* bitmap) const;
  // Gives `icon` a new picture made of image `index`'s colour, mask and opacity.
  void GetIcon(int index, TIcon* icon) const;

  bool HandleAllocated() const { return store_ != nullptr; }
  // The slot at `index`, for inspection; null when there is none.
  const ImageSlot* slot(int index) const;

 private:
  void createStore();
  void resized();

  int width_;
  int height_;
  std::unique_ptr<ImageListStore> store_;
};

using TImageList = TCustomImageList;

}  // namespace tarvello
