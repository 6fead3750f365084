#include "conversion/Commands.h"

#include "conversion/PictureKind.h"

namespace tarvello {

ConversionCommands::ConversionCommands(TImageList& imageList, FileDialog& openDialog,
                                       FileDialog& saveDialog, WindowState& state,
                                       Previews previews)
    : imageList_(imageList),
      openDialog_(openDialog),
      saveDialog_(saveDialog),
      state_(state),
      previews_(previews) {}

void ConversionCommands::Open1Click() {
  if (!openDialog_.Execute()) return;
  openFile(openDialog_.FileName());
}

void ConversionCommands::Save1Click() {
  if (imageList_.Count() <= 0) return;
  if (!saveDialog_.Execute()) return;
  convertTo(saveDialog_.FileName());
}

void ConversionCommands::openFile(const std::string& path) {
  // The file is read whole before the list is touched, so a file that cannot be read
  // leaves the list, the previews and the labels as they were.
  if (openKind(path) == PictureKind::Bitmap) {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    imageList_.Clear();
    // The list is sized before the picture is added, width first.
    imageList_.SetWidth(bitmap.Width());
    imageList_.SetHeight(bitmap.Height());
    imageList_.Add(bitmap, nullptr);
    if (previews_ == Previews::Kept) state_.sourceImage.assign(bitmap);
  } else {
    TIcon icon;
    icon.LoadFromFile(path);
    if (iconEntry_) {
      // The chosen image is decoded now, so the list takes its own size.
      icon.SetEntry(*iconEntry_);
      icon.Handle();
    }
    imageList_.Clear();
    // Otherwise an icon is not decoded yet and reports the standard icon size, so every
    // icon comes out at the standard size whatever the sizes of the images in its file.
    imageList_.SetWidth(icon.Width());
    imageList_.SetHeight(icon.Height());
    imageList_.AddIcon(icon);
    if (previews_ == Previews::Kept) state_.sourceImage.assign(icon);
  }
  state_.targetImage.clear();
  state_.lblSource = kindName(openKind(path));
}

void ConversionCommands::convertTo(const std::string& path) {
  if (convertKind(path) == PictureKind::Icon) {
    TIcon icon;
    imageList_.GetIcon(0, &icon);
    if (previews_ == Previews::Kept) state_.targetImage.assign(icon);
    icon.SaveToFile(path);
  } else {
    TBitmap bitmap;
    imageList_.GetBitmap(0, &bitmap);
    if (previews_ == Previews::Kept) state_.targetImage.assign(bitmap);
    bitmap.SaveToFile(path);
  }
  state_.lblTarget = kindName(convertKind(path));
}

}  // namespace tarvello
