#include "formats/Icon.h"

#include "base/Errors.h"
#include "base/Limits.h"
#include "formats/IconFile.h"
#include "io/ByteSource.h"
#include "io/Save.h"

namespace tarvello {

TIcon::TIcon() : image_(std::make_shared<IconImage>()) {}

void TIcon::LoadFromFile(const std::string& path) { LoadFromBytes(readWholeFile(path)); }

void TIcon::LoadEntryFromFile(const std::string& path, const EntryChoice& choice) {
  const std::unique_ptr<ByteSource> source = openByteSource(path);
  LoadFromBytes(readChosenIconEntry(*source, choice, limits::Limits::inForce()));
  entry_ = EntryChoice{EntryChoice::By::Index, 0};
}

void TIcon::LoadFromBytes(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < kIconDirSize) throw EReadError();
  // Only the type word is looked at now; the rest waits until the picture is asked for.
  if (iconFileType(bytes) > kIconTypeIcon) throw EInvalidGraphic(kIconImageNotValid);
  auto image = std::make_shared<IconImage>();
  image->fileBytes = std::move(bytes);
  image_ = std::move(image);
  entry_.reset();
}

int TIcon::Width() const {
  return image_->knownWidth != 0 ? image_->knownWidth : GetSystemMetrics(SM_CXICON);
}

int TIcon::Height() const {
  return image_->knownHeight != 0 ? image_->knownHeight : GetSystemMetrics(SM_CYICON);
}

void TIcon::SetWidth(int width) {
  if (image_->picture) throw EInvalidGraphicOperation(kCannotChangeIconSize);
  requestedWidth_ = width;
}

void TIcon::SetHeight(int height) {
  if (image_->picture) throw EInvalidGraphicOperation(kCannotChangeIconSize);
  requestedHeight_ = height;
}

const IconPicture* TIcon::Handle() {
  IconImage& image = *image_;
  if (image.picture) return image.picture.get();
  if (!image.fileBytes) return nullptr;
  // Nothing is kept unless decoding succeeds, so a failed request leaves the icon as
  // read and the next request tries again.
  DecodedIcon decoded = entry_
                            ? decodeChosenIconEntry(*image.fileBytes, *entry_)
                            : decodeIconFile(*image.fileBytes, requestedWidth_, requestedHeight_);
  image.picture = std::move(decoded.picture);
  image.knownWidth = decoded.knownWidth;
  image.knownHeight = decoded.knownHeight;
  return image.picture.get();
}

void TIcon::SetHandle(std::unique_ptr<IconPicture> picture) {
  auto image = std::make_shared<IconImage>();
  image->picture = std::move(picture);
  image_ = std::move(image);
}

void TIcon::SaveToFile(const std::string& path) {
  AtomicFileWriter writer(path);
  SaveToStream(writer);
  writer.commit();
}

void TIcon::SaveToStream(WriteStream& stream) {
  IconImage& image = *image_;
  if (!image.fileBytes) {
    if (!image.picture) throw EInvalidGraphic(kIconImageNotValid);
    // A large picture's file is written as it is made and not kept: each copy that writes
    // it makes it again, the same bytes.
    if (writtenInBands(*image.picture)) {
      writeIconInBands(*image.picture, stream);
      return;
    }
    // The encoding becomes the image's file bytes, so every copy sharing the image
    // writes the same file without encoding again.
    image.fileBytes = encodeIcon(*image.picture);
  }
  stream.writeExact(image.fileBytes->data(), image.fileBytes->size());
}

}  // namespace tarvello
