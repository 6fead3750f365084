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

#include "base/Limits.h"
#include "codecs/ico/Ico.h"
#include "io/ByteSource.h"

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

// Bytes enough for every header an entry's image starts with (a PNG stream's header
// chunk, a bitmap header up to its fifth version), read when only the headers matter.
inline constexpr std::size_t kImageHeadersBytes = 128;

// One entry's data as the file holds it, laid out as the readers that take a file's bytes
// and a directory entry expect: `file()` stands for the file and `entry` is the entry with
// its offset moved to 0. The bytes run from the entry's offset for its length (or at least
// kImageHeadersBytes, so that a header cut short by a small length reads as it would from
// the file), and end where the file ends.
struct EntryData {
  std::vector<std::uint8_t> bytes;
  ICONDIRENTRY entry;
  std::span<const std::uint8_t> file() const { return bytes; }
};

// An icon or cursor file read through its directory: the header and the directory are
// read when it is made, and an entry's bytes only when they are asked for, so what is read
// and held follows what the directory names, never the file's length.
class IconFileReader {
 public:
  // Reads the header, and the directory when the header makes the file an icon or cursor,
  // as much of them as the file holds. An entry's data is read only up to
  // caps.maxStorageBytes.
  IconFileReader(ByteSource& source, const limits::Limits& caps);

  // The header and the directory as the file holds them (at least its first 16 bytes when
  // it has them, enough to say what a file that is no icon is).
  std::span<const std::uint8_t> head() const { return head_; }
  // The file's length, for what lies past the directory's entries.
  std::uint64_t fileSize() { return source_.size(); }

  // The entry's data whole. Data longer than the storage cap fails with EInvalidGraphic
  // naming the cap; a source without a size is read no further than one byte past it.
  EntryData data(const ICONDIRENTRY& entry);
  // The first bytes of the entry's data, enough for its image's headers.
  EntryData headers(const ICONDIRENTRY& entry);
  // Whether data(entry) would be refused as longer than the storage cap.
  bool overCap(const ICONDIRENTRY& entry);

 private:
  EntryData read(const ICONDIRENTRY& entry, std::uint64_t length);

  ByteSource& source_;
  std::int64_t maxBytes_;
  std::vector<std::uint8_t> head_;
};

// What a file that is no icon is, when its first bytes say so: the pictures people most
// often rename to .ico ("a PNG picture", "a BMP picture", "a JPEG picture", "a GIF
// picture") and the animated cursor that .cur files are confused with.
std::optional<std::string> foreignKind(std::span<const std::uint8_t> file);

// The directory of the file, reading nothing of the images but their headers. Nothing for
// a file that is no icon or cursor: shorter than the header, one foreignKind names, or one
// whose type is neither 1 (icon) nor 2 (cursor).
std::optional<IconDirectory> listIconEntries(std::span<const std::uint8_t> file);
// The same, reading of each entry's data only its headers.
std::optional<IconDirectory> listIconEntries(IconFileReader& file);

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

// What a choice that names no entry of a file says, for every kind of file chosen from:
// "no entry 4; the file has 3", "no entry of 48x48", and for a file of no readable size
// at all kNoEntryOfReadableSize.
std::string noEntryText(std::size_t index, std::size_t count);
std::string noEntryOfSizeText(int width, int height);
inline constexpr const char* kNoEntryOfReadableSize = "no entry whose size can be read";

// The index of the entry the choice names among the entries whose image size can be read:
// sizes are the images' own; among entries of one size the deepest wins, then the first.
// Fails with EInvalidGraphic naming what is missing ("no entry 4; the file has 3",
// "no entry of 48x48").
std::size_t resolveEntryChoice(const std::vector<EntryFacts>& entries, const EntryChoice& choice);

}  // namespace tarvello
