// Open and Convert once a path is known: the work of the window's commands after their
// dialogs have closed, and the whole of tarvello-convert, which is given its paths.
#pragma once

#include <optional>
#include <string>

#include "conversion/ImageList.h"
#include "conversion/Picture.h"
#include "conversion/PictureKind.h"

namespace tarvello {

// What the command line may ask beyond what the window does; the window leaves both off.
struct ConversionOptions {
  // Open reads this image of an icon, at its own size, instead of the image that suits
  // the standard icon size (--entry).
  std::optional<EntryChoice> iconEntry;
  // Convert writes a bitmap made from an opened icon at 32 bits with the icon's
  // transparency, instead of laid over white (--keep-alpha).
  bool keepAlpha = false;
};

// Open and Convert by path over a working image list. Failures leave as exceptions
// carrying their message; what the steps before a failure changed stays changed.
class Conversion {
 public:
  explicit Conversion(TImageList& imageList, ConversionOptions options = {});

  // Open: reads the file into the list, sized to the picture first, and returns the kind
  // read. The file is read whole before the list is touched, so a file that cannot be
  // read changes nothing; an icon that fails to decode leaves the list empty. Once the
  // list holds the picture, `shown` (when given) gets a copy of it as read, which is what
  // the source preview holds.
  PictureKind open(const std::string& path, Picture* shown = nullptr);

  // Whether the list holds a picture for Convert to take out.
  bool holdsPicture() const { return imageList_.Count() > 0; }

  // Convert: takes the list's picture out as the kind the path names and writes it there;
  // returns that kind. `shown` (when given) gets the picture before it is written, so it
  // holds it even when writing fails, as the result preview does. The list is only read:
  // one Open serves any number of Converts. Callers convert only while holdsPicture().
  PictureKind convert(const std::string& path, Picture* shown = nullptr);

 private:
  TImageList& imageList_;
  ConversionOptions options_;
  PictureKind opened_ = PictureKind::Bitmap;
};

}  // namespace tarvello
