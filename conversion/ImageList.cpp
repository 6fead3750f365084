#include "conversion/ImageList.h"

#include "formats/MaskPicture.h"
#include "base/Errors.h"
#include "base/Limits.h"
#include "image/Sampling.h"

namespace tarvello {

namespace {

// The source fitted to a slot of width x height: moved in as it is when it already has
// the slot's layout and size (a bitmap's device copy is made for the slot alone), else
// copied or stretched into new storage of the slot's layout.
std::unique_ptr<Surface> fitted(std::unique_ptr<Surface> owned, const Surface& source, int width,
                                int height, bool monochrome) {
  if (owned && owned->width() == width && owned->height() == height &&
      owned->kind() == (monochrome ? SurfaceKind::Monochrome : SurfaceKind::Device)) {
    return owned;
  }
  std::unique_ptr<Surface> slot =
      monochrome ? CreateBitmap(width, height) : CreateCompatibleBitmap(width, height);
  if (source.width() == width && source.height() == height) {
    BitBlt(*slot, 0, 0, width, height, source, 0, 0, SRCCOPY);
  } else {
    StretchBlt(*slot, 0, 0, width, height, source, 0, 0, source.width(), source.height(), SRCCOPY);
  }
  return slot;
}

// Opacity bytes scaled to the slot by the nearest pixel, as the colour is.
std::vector<std::uint8_t> fittedAlpha(const std::vector<std::uint8_t>& alpha, int sourceWidth,
                                      int sourceHeight, int width, int height) {
  if (alpha.empty()) return {};
  return sampledPlane(alpha, sourceWidth, sourceHeight, width, height);
}

// Under a transparent pixel the slot holds black, so drawing it through the mask leaves
// the background exactly as it was, whatever colour the icon file had there.
void blackenTransparentPixels(ImageSlot& slot) {
  std::vector<Argb> row(static_cast<std::size_t>(slot.color->width()));
  for (int y = 0; y < slot.color->height(); ++y) {
    bool changed = false;
    readRow(*slot.color, y, row.data());
    const MaskRow mask = slot.alpha.empty() ? maskRowOf(*slot.mask, y) : MaskRow({});
    for (int x = 0; x < slot.color->width(); ++x) {
      bool seeThrough =
          slot.alpha.empty()
              ? mask.set(static_cast<std::uint64_t>(x))
              : slot.alpha[static_cast<std::size_t>(y) * slot.color->width() + x] == 0;
      if (seeThrough && (row[static_cast<std::size_t>(x)] & 0xFFFFFF) != 0) {
        row[static_cast<std::size_t>(x)] = makeArgb(0, 0, 0);
        changed = true;
      }
    }
    if (changed) writeRow(*slot.color, y, row.data());
  }
}

}  // namespace

TCustomImageList::TCustomImageList(int width, int height) : width_(width), height_(height) {}

void TCustomImageList::SetWidth(int width) {
  if (width == width_) return;
  width_ = width;
  resized();
}

void TCustomImageList::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  resized();
}

void TCustomImageList::resized() {
  // Images of the old size cannot stay in slots of the new one.
  Clear();
  // The default mask of this size is all black, which is no transparent pixel at all: a
  // slot made from it gets an all-clear 1-bit mask, so no display-depth copy is kept.
}

void TCustomImageList::Clear() {
  if (store_) store_->slots.clear();
}

int TCustomImageList::Count() const { return store_ ? static_cast<int>(store_->slots.size()) : 0; }

void TCustomImageList::createStore() {
  if (store_) return;
  // A list whose slots could never be stored is refused outright, like a list the
  // platform cannot make; a 0 x 0 list exists but takes no image.
  bool empty = width_ == 0 || height_ == 0;
  if (width_ < 0 || height_ < 0 || (!empty && !limits::storageAllowed(width_, height_, 32))) {
    throw EInvalidOperation(kInvalidImageList);
  }
  store_ = std::make_unique<ImageListStore>();
}

int TCustomImageList::Add(const TBitmap& image, const TBitmap* mask) {
  createStore();
  if (image.Height() < height_ || image.Width() < width_) {
    throw EInvalidOperation(kInvalidImageSize);
  }
  // An empty picture (a zero-length bitmap file) has nothing to store.
  if (image.Empty() || width_ == 0 || height_ == 0) return -1;

  std::unique_ptr<Surface> copy = image.deviceCopy();
  const Surface& source = copy ? *copy : *image.surface();
  ImageSlot slot;
  // A monochrome device copy carries its two colours into the colour slot.
  slot.color = fitted(copy && copy->kind() == SurfaceKind::Device ? std::move(copy) : nullptr,
                      source, width_, height_, false);
  if (mask && !mask->Empty()) {
    std::unique_ptr<Surface> maskCopy = mask->deviceCopy();
    const Surface& maskSource = maskCopy ? *maskCopy : *mask->surface();
    slot.mask = fitted(nullptr, maskSource, width_, height_, true);
  } else {
    slot.mask = CreateBitmap(width_, height_);
  }
  store_->slots.push_back(std::move(slot));
  return static_cast<int>(store_->slots.size()) - 1;
}

int TCustomImageList::AddIcon(TIcon& icon) {
  if (icon.Height() < height_ || icon.Width() < width_) {
    throw EInvalidOperation(kInvalidImageSize);
  }
  // Reading the handle decodes a freshly read icon; a damaged one fails here, before
  // the list object is touched.
  const IconPicture* picture = icon.Handle();
  createStore();
  if (!picture || !picture->color || !picture->mask || width_ == 0 || height_ == 0) return -1;

  ImageSlot slot;
  slot.color = fitted(nullptr, *picture->color, width_, height_, false);
  slot.mask = fitted(nullptr, *picture->mask, width_, height_, true);
  slot.alpha = fittedAlpha(picture->alpha, picture->width(), picture->height(), width_, height_);
  blackenTransparentPixels(slot);
  store_->slots.push_back(std::move(slot));
  return static_cast<int>(store_->slots.size()) - 1;
}

const ImageSlot* TCustomImageList::slot(int index) const {
  if (!store_ || index < 0 || index >= Count()) return nullptr;
  return &store_->slots[static_cast<std::size_t>(index)];
}

bool TCustomImageList::GetBitmap(int index, TBitmap* bitmap) const {
  const ImageSlot* image = slot(index);
  if (!bitmap || !image) return false;
  // Height first: with the width still 0 no storage is made, and the width then makes
  // the whole white picture in one go.
  bitmap->SetHeight(height_);
  bitmap->SetWidth(width_);
  // Drawn through the mask with no background colour: the white shows wherever the
  // image is transparent, and partial opacity is laid over it. A slot exists only while
  // both sides are above 0, so the bitmap has a picture to draw on.
  DrawIconEx(*bitmap->Canvas(), 0, 0, *image, 0, 0, DI_NORMAL);
  return true;
}

void TCustomImageList::GetIcon(int index, TIcon* icon) const {
  if (!icon || !store_) return;
  const ImageSlot* image = slot(index);
  if (!image) return;
  icon->SetHandle(image->clone());
}

}  // namespace tarvello
