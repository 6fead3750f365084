/*
 * Finds the entries of an icon or cursor file and what each entry's image says of itself, and
 * turns a chosen entry's text into an index. IconFileReader reads the first bytes and the whole
 * directory up front, then image bytes on demand within the storage cap. listIconEntries walks
 * that directory, reading each entry's image headers into EntryFacts. parseEntryChoice makes an
 * EntryChoice, which resolveEntryChoice applies to those facts.
 */
#include "codecs/ico/Directory.h"

#include <algorithm>
#include <charconv>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/BitmapImage.h"
#include "codecs/png/Png.h"
#include "io/ByteReader.h"
#include "io/ByteSource.h"

namespace tarvello {

namespace {

// Each character of the prefix is compared as a byte, so prefixes holding bytes above 0x7F match
// the file's raw bytes.
bool startsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The facts an entry's image gives of itself, from the bytes of it the file holds.
void readImageFacts(std::span<const std::uint8_t> data, EntryFacts& facts) {
  if (hasPngSignature(data)) {
    facts.format = ImageFormat::Png;
    const std::optional<PngHeader> header = readPngHeader(data);
    if (!header) return;
    // Sizes outside 1 to 0x7FFFFFFF would not fit the int fields of ImageSize, so they are left
    // unknown.
    if (header->width > 0 && header->height > 0 && header->width <= 0x7FFFFFFF &&
        header->height <= 0x7FFFFFFF) {
      facts.imageSize =
          ImageSize{static_cast<int>(header->width), static_cast<int>(header->height)};
    }
    // A colour type for which pngChannels gives 0 leaves the depth unknown; four channels at depth
    // 8 give 32 bits.
    if (pngChannels(header->colorType) != 0) {
      facts.bitsPerPixel = header->bitDepth * pngChannels(header->colorType);
    }
    return;
  }
  facts.format = ImageFormat::Bitmap;
  // Data shorter than a whole info header is marked Bitmap but given neither depth nor size.
  if (data.size() < kInfoHeaderSize) return;
  ByteReader reader(data);
  const std::uint32_t headerSize = reader.u32();
  // A shorter header is some other structure, whose fields lie elsewhere.
  if (headerSize < kInfoHeaderSize) return;
  const BITMAPINFOHEADER header = readInfoHeaderFields(reader, headerSize);
  if (isIconImageDepth(header.biBitCount)) facts.bitsPerPixel = header.biBitCount;
  // The header's height counts the colour rows and the mask rows together.
  if (header.biWidth > 0 && header.biHeight > 1) {
    // A biHeight of 64 gives 32 rows; requiring more than 1 keeps the half at least 1.
    facts.imageSize = ImageSize{header.biWidth, header.biHeight / 2};
  }
}

}  // namespace

std::optional<std::string> foreignKind(std::span<const std::uint8_t> file) {
  if (hasPngSignature(file)) return "a PNG picture";
  if (startsWith(file, "BM")) return "a BMP picture";
  if (startsWith(file, "\xFF\xD8\xFF")) return "a JPEG picture";
  if (startsWith(file, "GIF8")) return "a GIF picture";
  if (startsWith(file, "RIFF") && file.size() >= 12 && startsWith(file.subspan(8), "ACON")) {
    return "an animated cursor";
  }
  return std::nullopt;
}

IconFileReader::IconFileReader(ByteSource& source, const limits::Limits& caps)
    : source_(source), maxBytes_(caps.maxStorageBytes) {
  // Sixteen bytes say what a file that is no icon is, as foreignKind reads them.
  constexpr std::size_t kFirstBytes = 16;
  head_ = source_.read(0, kFirstBytes);
  // A short file, another picture kind or an unknown type leaves head_ as just the first bytes,
  // and listIconEntries then finds no directory in it.
  if (head_.size() < kIconDirSize || foreignKind(head_)) return;
  const std::uint16_t type = iconFileType(head_);
  if (type != kIconTypeIcon && type != kIconTypeCursor) return;
  ByteReader header(head_);
  header.skip(4);
  const std::uint64_t directoryEnd = kIconDirSize + std::uint64_t{header.u16()} * kIconDirEntrySize;
  // No second read is made when the directory already ends inside the bytes read, or when the
  // first read gave back fewer than sixteen bytes.
  if (directoryEnd <= head_.size() || head_.size() < kFirstBytes) return;
  const std::vector<std::uint8_t> rest =
      source_.read(head_.size(), static_cast<std::size_t>(directoryEnd - head_.size()));
  head_.insert(head_.end(), rest.begin(), rest.end());
}

EntryData IconFileReader::read(const ICONDIRENTRY& entry, std::uint64_t length) {
  EntryData data;
  data.entry = entry;
  // The copy's offset is zeroed because its bytes start at the image's first byte, not at the
  // file's.
  data.entry.dwImageOffset = 0;
  data.bytes = source_.read(entry.dwImageOffset, static_cast<std::size_t>(length));
  return data;
}

bool IconFileReader::overCap(const ICONDIRENTRY& entry) {
  const std::uint64_t offset = entry.dwImageOffset;
  const std::uint64_t size = source_.size();
  // These are the bytes of the claimed length that the file holds: 0 for an offset at or past its
  // end, else the smaller of the length and what follows the offset.
  const std::uint64_t held =
      offset < size ? std::min<std::uint64_t>(entry.dwBytesInRes, size - offset) : 0;
  return held > static_cast<std::uint64_t>(maxBytes_);
}

EntryData IconFileReader::data(const ICONDIRENTRY& entry) {
  // At least the headers' bytes are asked for, so an entry claiming a length of 0 still reads its
  // headers.
  const std::uint64_t wanted = std::max<std::uint64_t>(entry.dwBytesInRes, kImageHeadersBytes);
  const auto cap = static_cast<std::uint64_t>(maxBytes_);
  if (!source_.knowsSize()) {
    // A pipe says how much of the length it holds only as it is read, and asking its size
    // would read all of it: the data is read one byte past the cap at most, and refused
    // there naming the length its entry claims.
    EntryData data = read(entry, std::min(wanted, cap + 1));
    // More than cap bytes means the read reached the extra byte, so the data is over the cap.
    if (data.bytes.size() > cap) {
      throw EInvalidGraphic(limits::overByteLimitText("Image data", entry.dwBytesInRes, cap));
    }
    return data;
  }
  // Only what the file holds of the length is ever read, so a length claimed far past a
  // short file costs nothing; data the file does hold is read only up to the cap.
  if (overCap(entry)) {
    // overCap returning true means held is above the cap, so the offset lies inside the file and
    // this subtraction cannot wrap.
    const std::uint64_t held =
        std::min<std::uint64_t>(entry.dwBytesInRes, source_.size() - entry.dwImageOffset);
    throw EInvalidGraphic(limits::overByteLimitText("Image data", held, cap));
  }
  return read(entry, wanted);
}

EntryData IconFileReader::headers(const ICONDIRENTRY& entry) {
  return read(entry, kImageHeadersBytes);
}

std::optional<IconDirectory> listIconEntries(IconFileReader& reader) {
  const std::span<const std::uint8_t> head = reader.head();
  if (head.size() < kIconDirSize || foreignKind(head)) return std::nullopt;
  ByteReader header(head);
  header.skip(2);
  const std::uint16_t type = header.u16();
  if (type != kIconTypeIcon && type != kIconTypeCursor) return std::nullopt;
  IconDirectory directory;
  directory.kind = type == kIconTypeIcon ? IconKind::Icon : IconKind::Cursor;
  directory.declaredCount = header.u16();
  const std::uint64_t directoryEnd =
      kIconDirSize + std::uint64_t{directory.declaredCount} * kIconDirEntrySize;
  // A file cut short inside its directory holds no image data that is not directory bytes.
  const bool directoryCut = directoryEnd > head.size();
  // Only entries wholly inside the bytes read are listed: a count of 5 with room for 3 lists 3.
  const std::size_t inFile = std::min<std::size_t>(
      directory.declaredCount, (head.size() - kIconDirSize) / kIconDirEntrySize);
  directory.entries.reserve(inFile);
  for (std::size_t i = 0; i < inFile; ++i) {
    EntryFacts facts;
    facts.index = i;
    facts.entry = readIconEntry(head, i);
    facts.claimedWidth = facts.entry.width();
    facts.claimedHeight = facts.entry.height();
    const std::uint64_t offset = facts.entry.dwImageOffset;
    const std::uint64_t length = facts.entry.dwBytesInRes;
    // Data that points into the directory is directory bytes, not an image.
    if (!directoryCut && length > 0 && offset >= directoryEnd) {
      const EntryData data = reader.headers(facts.entry);
      // The image's headers are read from no more of its data than its length gives.
      if (!data.bytes.empty()) {
        // With a length of 10 and full headers read, only 10 bytes are weighed, so a bitmap header
        // yields nothing.
        readImageFacts(data.file().first(static_cast<std::size_t>(
                           std::min<std::uint64_t>(length, data.bytes.size()))),
                       facts);
      }
    }
    directory.entries.push_back(facts);
  }
  return directory;
}

std::optional<IconDirectory> listIconEntries(std::span<const std::uint8_t> file) {
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  // Default limits serve here: the reader's cap matters only to data(), which listing never calls.
  IconFileReader reader(*source, limits::Limits{});
  return listIconEntries(reader);
}

std::optional<EntryChoice> parseEntryChoice(std::string_view text) {
  auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Empty text, trailing characters, a value too large for int64 and a negative value all fail;
    // from_chars takes no plus sign.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < 0) {
      return std::nullopt;
    }
    return value;
  };
  EntryChoice choice;
  if (text == "largest") return choice;
  if (text == "smallest") {
    choice.by = EntryChoice::By::Smallest;
    return choice;
  }
  // Text with no x is an index up to 0xFFFF; "32x16" splits into width 32 and height 16, while
  // "16x16x" fails since its height text is "16x".
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) {
    const std::optional<std::int64_t> index = number(text);
    if (!index || *index > 0xFFFF) return std::nullopt;
    choice.by = EntryChoice::By::Index;
    choice.index = static_cast<std::size_t>(*index);
    return choice;
  }
  const std::optional<std::int64_t> width = number(text.substr(0, x));
  const std::optional<std::int64_t> height = number(text.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1 || *width > limits::kMaxDimension ||
      *height > limits::kMaxDimension) {
    return std::nullopt;
  }
  choice.by = EntryChoice::By::Size;
  choice.width = static_cast<int>(*width);
  choice.height = static_cast<int>(*height);
  return choice;
}

std::string noEntryText(std::size_t index, std::size_t count) {
  return "no entry " + std::to_string(index) + "; the file has " + std::to_string(count);
}

std::string noEntryOfSizeText(int width, int height) {
  return "no entry of " + sizeText(width, height);
}

std::size_t resolveEntryChoice(const std::vector<EntryFacts>& entries, const EntryChoice& choice) {
  // An index is taken even when its entry has no known size.
  if (choice.by == EntryChoice::By::Index) {
    if (choice.index >= entries.size()) {
      throw EInvalidGraphic(noEntryText(choice.index, entries.size()));
    }
    return choice.index;
  }
  const EntryFacts* best = nullptr;
  auto area = [](const EntryFacts& f) {
    return std::int64_t{f.imageSize->width} * f.imageSize->height;
  };
  for (const EntryFacts& facts : entries) {
    // Entries with no known size are never chosen by size, smallest or largest.
    if (!facts.imageSize) continue;
    if (choice.by == EntryChoice::By::Size &&
        (facts.imageSize->width != choice.width || facts.imageSize->height != choice.height)) {
      continue;
    }
    if (!best) {
      best = &facts;
      continue;
    }
    const std::int64_t now = area(facts);
    const std::int64_t old = area(*best);
    // An unknown depth counts as 0, so any known depth beats it.
    const bool deeper = facts.bitsPerPixel.value_or(0) > best->bitsPerPixel.value_or(0);
    // Ties keep the earlier entry: two 48x48 entries at 8 and then 32 bits pick the second, two at
    // 32 bits the first; by size, only depth decides.
    const bool better = choice.by == EntryChoice::By::Largest ? now > old || (now == old && deeper)
                        : choice.by == EntryChoice::By::Smallest
                            ? now < old || (now == old && deeper)
                            : deeper;
    if (better) best = &facts;
  }
  if (!best) {
    // No entry with a size, or none of the asked size, leaves best null and the choice fails.
    throw EInvalidGraphic(choice.by == EntryChoice::By::Size
                              ? noEntryOfSizeText(choice.width, choice.height)
                              : std::string(kNoEntryOfReadableSize));
  }
  return best->index;
}

}  // namespace tarvello
