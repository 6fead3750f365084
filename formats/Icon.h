// TIcon: an icon picture read from and written to icon files (.ico).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/ico/Directory.h"
#include "graphics/Gdi.h"
#include "io/Stream.h"

namespace tarvello {

// What an icon holds: the bytes of its file, its decoded picture, or both, and the
// size decoding found. Copies of an icon share one of these, so each image is decoded
// and encoded at most once.
struct IconImage {
  std::optional<std::vector<std::uint8_t>> fileBytes;
  std::unique_ptr<IconPicture> picture;
  int knownWidth = 0;
  int knownHeight = 0;
};

// An icon: read from a file (decoded on first use) or made from a picture.
class TIcon {
 public:
  TIcon();
  TIcon(const TIcon& other) = default;
  TIcon& operator=(const TIcon& other) = default;

  // Keeps the whole file; only the header's type word is checked here.
  void LoadFromFile(const std::string& path);
  // The same, from bytes already in memory; the image that suits the requested size is
  // the one decoded.
  void LoadFromBytes(std::vector<std::uint8_t> bytes);
  // Reads only the header, the directory and the image the choice names
  // (readChosenIconEntry), so a file of any length, a device or a pipe costs what that
  // image needs, and keeps them as a file of that one image, which decodes at its own
  // size. Fails as readChosenIconEntry does, or with EFOpenError when the file cannot be
  // opened; the icon is left as it was.
  void LoadEntryFromFile(const std::string& path, const EntryChoice& choice);

  // The known size, or the standard icon size for a side that is not known yet.
  int Width() const;
  int Height() const;
  // Allowed only while the icon holds no picture; they set the size decoding aims at.
  void SetWidth(int width);
  void SetHeight(int height);

  // The decoded picture; decodes the file bytes on first use, where a damaged directory
  // or image fails. Null for an empty icon.
  const IconPicture* Handle();
  // Makes the icon hold this picture alone.
  void SetHandle(std::unique_ptr<IconPicture> picture);

  // Writes the file bytes, encoding the picture into a one-image, 16-colour icon first
  // when there are none (kept as its bytes, unless the image is over kWholeIconBytes and
  // so written as it is encoded); the target is replaced only once the whole file is
  // written.
  void SaveToFile(const std::string& path);
  void SaveToStream(WriteStream& stream);

  bool Empty() const { return !image_->fileBytes && !image_->picture; }
  const IconImage& image() const { return *image_; }

 private:
  std::shared_ptr<IconImage> image_;
  int requestedWidth_ = 0;
  int requestedHeight_ = 0;
  // Set for a file of one chosen image: decoding takes that image at its own size instead
  // of the one that suits the requested size.
  std::optional<EntryChoice> entry_;
};

}  // namespace tarvello
