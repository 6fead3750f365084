// The directory of an icon or cursor file listed entry by entry, with what each entry's
// image says of itself, and the choice of one entry by its place, its size or its extent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/ico/Ico.h"

namespace tarvello {

enum class IconKind { Icon, Cursor };

enum class ImageFormat { Bitmap, Png };

// One directory entry and what its image data says of itself. The image facts are empty
// when the data does not start with a header that can be read.
struct EntryFacts {
  std::size_t index = 0;
  ICONDIRENTRY entry;
  // The sides the directory claims (a stored 0 reads as 256).
  int claimedWidth = 0;
  int claimedHeight = 0;
  std::optional<ImageFormat> format;
  // The picture's size as its own header gives it (a bitmap's height halved).
  std::optional<ImageSize> imageSize;
  // The image's own bits per pixel: a bitmap's bit count, a PNG's depth times its channels.
  std::optional<int> bitsPerPixel;
};

// The header and directory of an icon or cursor file.
struct IconDirectory {
  IconKind kind = IconKind::Icon;
  std::uint16_t declaredCount = 0;
  // Only the entries whose directory slot lies wholly inside the file. Their image facts
  // are read only when the whole directory lies inside the file, and only from image
  // data that starts past the directory and inside the file; the data the file holds of
  // the length the entry gives is all that is looked at.
  std::vector<EntryFacts> entries;
};

// What a file that is no icon is, when its first bytes say so: the pictures people most
// often rename to .ico ("a PNG picture", "a BMP picture", "a JPEG picture", "a GIF
// picture") and the animated cursor that .cur files are confused with.
std::optional<std::string> foreignKind(std::span<const std::uint8_t> file);

// The directory of the file, reading nothing of the images but their headers. Nothing for
// a file that is no icon or cursor: shorter than the header, one foreignKind names, or one
// whose type is neither 1 (icon) nor 2 (cursor).
std::optional<IconDirectory> listIconEntries(std::span<const std::uint8_t> file);

// Which image of an icon to take: by its place in the directory, by its size, or the
// largest or smallest there is.
struct EntryChoice {
  enum class By { Index, Size, Largest, Smallest };
  By by = By::Largest;
  std::size_t index = 0;
  int width = 0;
  int height = 0;
};

// "N", "WxH", "largest" or "smallest"; nothing for any other text.
std::optional<EntryChoice> parseEntryChoice(std::string_view text);

// The index of the entry the choice names among the entries whose image size can be read:
// sizes are the images' own; among entries of one size the deepest wins, then the first.
// Fails with EInvalidGraphic naming what is missing ("no entry 4; the file has 3",
// "no entry of 48x48").
std::size_t resolveEntryChoice(const std::vector<EntryFacts>& entries, const EntryChoice& choice);

}  // namespace tarvello
