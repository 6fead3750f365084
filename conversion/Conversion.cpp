#include "conversion/Conversion.h"

#include "conversion/AlphaExport.h"

namespace tarvello {

Conversion::Conversion(TImageList& imageList, ConversionOptions options)
    : imageList_(imageList), options_(std::move(options)) {}

PictureKind Conversion::open(const std::string& path, Picture* shown) {
  const PictureKind kind = openKind(path);
  if (kind == PictureKind::Bitmap) {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    imageList_.Clear();
    // The list is sized before the picture is added, width first.
    imageList_.SetWidth(bitmap.Width());
    imageList_.SetHeight(bitmap.Height());
    imageList_.Add(bitmap, nullptr);
    if (shown) shown->assign(bitmap);
  } else {
    TIcon icon;
    if (options_.iconEntry) {
      // Of a chosen image only the directory and its own bytes are read, so the file's
      // length costs nothing; it is decoded now, so the list takes its own size.
      icon.LoadEntryFromFile(path, *options_.iconEntry);
      icon.Handle();
    } else {
      icon.LoadFromFile(path);
    }
    imageList_.Clear();
    // Otherwise an icon is not decoded yet and reports the standard icon size, so every
    // icon comes out at the standard size whatever the sizes of the images in its file.
    imageList_.SetWidth(icon.Width());
    imageList_.SetHeight(icon.Height());
    imageList_.AddIcon(icon);
    if (shown) shown->assign(icon);
  }
  opened_ = kind;
  return kind;
}

PictureKind Conversion::convert(const std::string& path, Picture* shown) {
  const PictureKind kind = convertKind(path);
  if (kind == PictureKind::Icon) {
    TIcon icon;
    imageList_.GetIcon(0, &icon);
    if (shown) shown->assign(icon);
    icon.SaveToFile(path);
  } else if (options_.keepAlpha && opened_ == PictureKind::Icon) {
    saveImageWithAlpha(imageList_, 0, path);
  } else {
    TBitmap bitmap;
    imageList_.GetBitmap(0, &bitmap);
    if (shown) shown->assign(bitmap);
    bitmap.SaveToFile(path);
  }
  return kind;
}

}  // namespace tarvello
