#include "icontool/IconCheck.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>

#include "base/Crc32.h"
#include "base/Errors.h"
#include "codecs/bmp/InfoHeader.h"
#include "codecs/ico/BitmapImage.h"
#include "codecs/ico/MaskBits.h"
#include "codecs/png/Png.h"
#include "io/ByteReader.h"
#include "base/Limits.h"
#include "io/ByteSource.h"

namespace tarvello {

namespace {

constexpr std::uint32_t kBiRgb = 0;
// The version-5 header: its colour space type and where its profile lies.
constexpr std::uint64_t kV5ColorSpaceType = 56;
constexpr std::uint64_t kV5ProfileData = 112;
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // "MBED"
constexpr std::uint32_t kProfileLinked = 0x4C494E4B;    // "LINK"
// The largest side a directory can name: its byte holds 1 to 255, and 0 stands for 256.
constexpr int kMaxDirectorySide = 256;
// PNG entries smaller than this are shown by no reader older than the one that brought
// PNG entries in, which used them only for the largest size.
constexpr int kSmallestPngSide = 64;
// The bit count Windows takes any PNG image as.
constexpr int kPngTakenBits = 32;
// PNG chunk lengths are 31-bit numbers.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string entryText(std::size_t index) { return "entry " + std::to_string(index) + ": "; }

bool startsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

const char* pngColorName(int colorType) {
  switch (colorType) {
    case 0:
      return "greyscale";
    case 2:
      return "RGB";
    case 3:
      return "palette";
    case 4:
      return "greyscale with alpha";
    case 6:
      return "RGBA";
    default:
      return "of an unknown colour type";
  }
}

// What Wine's reader of PNG icon images makes of one that is not 8-bit RGBA; Windows' own
// reader takes every PNG form.
// A palette that carries transparency is widened to RGBA there, and comes out right.
const char* pngNotRgbaConsequence(int colorType, bool transparency) {
  if (colorType == 2 || (colorType == 3 && !transparency)) {
    return "; Wine draws it with red and blue swapped";
  }
  return "";
}

// Whether the stream has a chunk of this name before its image data, as far as the bytes
// held go.
bool pngHasChunk(std::span<const std::uint8_t> data, std::string_view name) {
  for (std::uint64_t at = 8; at + 8 <= data.size();) {
    const std::uint8_t* chunk = data.data() + at;
    if (startsWith({chunk + 4, 4}, name)) return true;
    if (startsWith({chunk + 4, 4}, "IDAT")) return false;
    at += 12 + std::uint64_t{pngNumber(chunk)};
  }
  return false;
}

const char* compressionName(std::uint32_t compression) {
  switch (compression) {
    case 1:
      return " (RLE8)";
    case 2:
      return " (RLE4)";
    case 3:
      return " (bit fields)";
    case 4:
      return " (JPEG)";
    case 5:
      return " (PNG)";
    default:
      return "";
  }
}

// A chunk's four-letter name, with any byte that is not a letter as an escape.
std::string chunkName(const std::uint8_t* name) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      text += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

// The display depths Windows has drawn icons at: today's 32 bits, 24 and 16 for remote
// sessions, 8 and 4 for the 256- and 16-colour modes that classic images are made for.
constexpr int kDisplayDepths[] = {4, 8, 16, 24, 32};

// The bit count Windows chooses an entry by, as a resource compiler records it: 32 for a
// PNG image, a bitmap header's own bit count (whatever it is, but 0), or the directory's
// when the image data does not lie wholly inside the file.
// The bit count of an image whose data begins `data` (at least its first 16 bytes).
int imageBits(std::span<const std::uint8_t> data, const EntryFacts& facts) {
  if (hasPngSignature(data)) return kPngTakenBits;
  const int bits = data[14] | (data[15] << 8);
  // A header of no bit count says nothing, and the compiler keeps the directory's.
  return bits != 0 ? bits : facts.entry.wBitCount;
}

// Whether an entry's data lies whole in a file of `fileSize` bytes and is long enough to
// say its bit count.
bool bitsReadable(std::uint64_t fileSize, const EntryFacts& facts) {
  const std::uint64_t offset = facts.entry.dwImageOffset;
  const std::uint64_t length = facts.entry.dwBytesInRes;
  return offset <= fileSize && length >= 16 && length <= fileSize - offset;
}

int entryBits(std::span<const std::uint8_t> file, const EntryFacts& facts) {
  if (!bitsReadable(file.size(), facts)) return facts.entry.wBitCount;
  return imageBits(file.subspan(static_cast<std::size_t>(facts.entry.dwImageOffset)), facts);
}

// The same from what listing the entry read of its headers, so nothing is read again.
int entryBits(IconFileReader& file, const EntryFacts& facts) {
  if (!bitsReadable(file.fileSize(), facts) || !facts.format) return facts.entry.wBitCount;
  if (*facts.format == ImageFormat::Png) return kPngTakenBits;
  const int bits = facts.bitsPerPixel.value_or(0);
  return bits != 0 ? bits : facts.entry.wBitCount;
}

// The entry Windows picks for an icon of `side` on a display of `depth` bits, each entry's
// bit count given by `bitsOf`.
template <class BitsOf>
std::optional<std::size_t> pickBy(const std::vector<EntryFacts>& entries, int side, int depth,
                                  BitsOf bitsOf);

// The size Windows chooses an entry by: its directory bytes, both 0 standing for 256.
std::pair<int, int> pickedSize(const ICONDIRENTRY& entry) {
  if (entry.bWidth == 0 && entry.bHeight == 0) return {256, 256};
  return {entry.bWidth, entry.bHeight};
}

class Inspector {
 public:
  Inspector(IconFileReader& file, const limits::Limits& caps, IconInspection& result)
      : file_(file), caps_(caps), result_(result) {}

  void run(std::optional<IconKind> expected);

 private:
  void add(FindingKind kind, std::optional<std::size_t> entry, std::string message) {
    if (entry) message = entryText(*entry) + message;
    result_.findings.push_back(Finding{kind, entry, std::move(message)});
  }

  void examineEntry(const EntryFacts& facts);
  void examineBitmap(const EntryFacts& facts, std::span<const std::uint8_t> data, bool complete);
  void examinePng(const EntryFacts& facts, std::span<const std::uint8_t> data, bool complete);
  void checkSizeAgainstDirectory(const EntryFacts& facts, std::int64_t width, std::int64_t height,
                                 const char* source);
  void checkMask(const EntryFacts& facts, std::span<const std::uint8_t> xorRows,
                 std::span<const std::uint8_t> andRows, std::int64_t width, std::int64_t height,
                 std::int64_t andStride);
  void findOverlaps();
  void checkSet();

  IconFileReader& file_;
  const limits::Limits& caps_;
  IconInspection& result_;
  std::uint64_t directoryEnd_ = 0;
  // Pairs (later, earlier) of entries whose bytes overlap, and the entries whose bytes
  // overlap one placed before them. Those get only their headers read: the pixels and
  // chunks beneath them are examined once, as another entry's, so however many entries a
  // directory points at the same bytes, the work stays within the file's length.
  std::vector<std::pair<std::size_t, std::size_t>> overlaps_;
  std::vector<bool> shallow_;
};

void Inspector::run(std::optional<IconKind> expected) {
  // The header and directory as the file holds them: the whole file when it is shorter.
  const std::span<const std::uint8_t> head = file_.head();
  if (head.size() < kIconDirSize) {
    add(FindingKind::NotAnIcon, std::nullopt,
        head.empty() ? std::string("not an icon or cursor: the file is empty")
                     : "not an icon or cursor: the file holds only " +
                           std::to_string(head.size()) + " bytes, fewer than a header needs");
    return;
  }
  if (std::optional<std::string> foreign = foreignKind(head)) {
    add(FindingKind::NotAnIcon, std::nullopt, "not an icon or cursor: it is " + *foreign);
    return;
  }
  ByteReader header(head);
  const std::uint16_t reserved = header.u16();
  const std::uint16_t type = header.u16();
  result_.declaredCount = header.u16();
  if (reserved != 0) {
    add(FindingKind::HeaderReserved, std::nullopt,
        "the header's reserved field is " + std::to_string(reserved) + ", not 0");
  }
  if (type != kIconTypeIcon && type != kIconTypeCursor) {
    add(FindingKind::HeaderType, std::nullopt,
        "the header's type is " + std::to_string(type) + ", where icons have 1 and cursors 2");
    return;
  }
  const IconKind kind = type == kIconTypeIcon ? IconKind::Icon : IconKind::Cursor;
  result_.kind = kind;
  if (expected && *expected != kind) {
    add(FindingKind::KindMismatch, std::nullopt,
        kind == IconKind::Cursor ? "a cursor (type 2) in a file named as an icon"
                                 : "an icon (type 1) in a file named as a cursor");
  }
  const std::uint16_t count = result_.declaredCount;
  if (count == 0) {
    add(FindingKind::NoEntries, std::nullopt, "the directory holds no entries");
    return;
  }
  directoryEnd_ = kIconDirSize + std::uint64_t{count} * kIconDirEntrySize;
  // A file cut short inside its directory holds no image data that is not directory
  // bytes, so its entries are listed but their data is not read as images.
  const bool directoryCut = directoryEnd_ > head.size();
  if (directoryCut) {
    add(FindingKind::DirectoryPastEnd, std::nullopt,
        "the directory of " + std::to_string(count) + " entries needs " +
            std::to_string(directoryEnd_) + " bytes, the file holds " +
            std::to_string(head.size()));
  }
  // The listing refuses exactly the files refused above, and gives each entry's facts.
  result_.entries = std::move(listIconEntries(file_)->entries);
  if (directoryCut) return;
  findOverlaps();
  for (const EntryFacts& facts : result_.entries) examineEntry(facts);
  for (const auto& [later, earlier] : overlaps_) {
    add(FindingKind::OverlapsEntry, later,
        "its data overlaps the data of entry " + std::to_string(earlier));
  }
  checkSet();
}

void Inspector::examineEntry(const EntryFacts& facts) {
  const ICONDIRENTRY& entry = facts.entry;
  const std::size_t i = facts.index;
  if (entry.bReserved != 0) {
    add(FindingKind::EntryReserved, i,
        "the directory's reserved byte is " + std::to_string(entry.bReserved) + ", not 0");
  }
  const std::uint64_t offset = entry.dwImageOffset;
  const std::uint64_t length = entry.dwBytesInRes;
  const std::uint64_t fileSize = file_.fileSize();
  const bool complete = length > 0 && offset + length <= fileSize;
  if (length == 0) {
    add(FindingKind::BytesShort, i, "the directory gives its image 0 bytes");
  } else if (!complete) {
    add(FindingKind::DataPastEnd, i,
        "its " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
            " run past the end of the file, which holds " + std::to_string(fileSize));
  }
  if (length == 0) return;
  if (offset < directoryEnd_) {
    // What it points at is directory bytes; read as an image they would only add noise.
    add(FindingKind::OverlapsDirectory, i,
        "its data at offset " + std::to_string(offset) +
            " lies inside the directory, which ends at " + std::to_string(directoryEnd_));
    return;
  }
  if (offset >= fileSize) return;
  // Data longer than anything an image may need is looked at only as far as its headers.
  if (file_.overCap(entry)) shallow_[i] = true;
  // Only the part of the claimed range that the file holds is looked at; a range cut
  // short by the end of the file is already an error of its own. An entry examined
  // only by its headers has no more than those read.
  const EntryData held = shallow_[i] ? file_.headers(entry) : file_.data(entry);
  const std::span<const std::uint8_t> data = held.file().first(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, held.bytes.size())));
  if (hasPngSignature(data)) {
    examinePng(facts, data, complete);
  } else {
    examineBitmap(facts, data, complete);
  }
}

void Inspector::checkSizeAgainstDirectory(const EntryFacts& facts, std::int64_t width,
                                          std::int64_t height, const char* source) {
  if (width == facts.claimedWidth && height == facts.claimedHeight) return;
  std::string message = "the directory says " + sizeText(facts.claimedWidth, facts.claimedHeight) +
                        ", " + source + " " + sizeText(width, height);
  // A side over 256 cannot be stored; the writers that try keep its low byte.
  if (width > kMaxDirectorySide || height > kMaxDirectorySide) {
    message += " (a side above 256 cannot be stored in the directory";
    if ((width & 0xFF) == facts.entry.bWidth && (height & 0xFF) == facts.entry.bHeight) {
      message += "; these are its low bytes";
    }
    message += ")";
  }
  add(FindingKind::SizeMismatch, facts.index, std::move(message));
}

void Inspector::examineBitmap(const EntryFacts& facts, std::span<const std::uint8_t> data,
                              bool complete) {
  const std::size_t i = facts.index;
  if (data.size() < 4) {
    if (complete) add(FindingKind::BytesShort, i, "its data is too short for a bitmap header");
    return;
  }
  ByteReader reader(data);
  const std::uint32_t headerSize = reader.u32();
  if (headerSize < kInfoHeaderSize) {
    add(FindingKind::HeaderUnreadable, i,
        "its bitmap header says it is " + std::to_string(headerSize) +
            " bytes long; an icon image's header has 40 or more");
    return;
  }
  if (data.size() < kInfoHeaderSize) {
    if (complete) add(FindingKind::BytesShort, i, "its data is too short for a bitmap header");
    return;
  }
  const BITMAPINFOHEADER header = readInfoHeaderFields(reader, headerSize);
  const std::int32_t width = header.biWidth;
  const std::int32_t height = header.biHeight;
  const std::uint16_t bitCount = header.biBitCount;
  const std::uint32_t compression = header.biCompression;
  const std::uint32_t colorsUsed = header.biClrUsed;
  if (height < 0) {
    // Bottom-up rows are the only order an icon image has; readers that trust the sign
    // have crashed on the rows a negative height makes them skip.
    add(FindingKind::HeightNegative, i,
        "the bitmap header's height is " + std::to_string(height) +
            "; an icon image's height is positive");
    return;
  }
  // The header's height counts the colour rows and the mask rows together.
  if (height % 2 != 0 || (height == facts.claimedHeight && width == facts.claimedWidth)) {
    add(FindingKind::HeightNotDoubled, i,
        "the bitmap header's height is " + std::to_string(height) + ", not twice the picture's " +
            std::to_string(facts.claimedHeight));
    // Where the colour rows end and the mask begins is then anybody's guess.
    return;
  }
  checkSizeAgainstDirectory(facts, width, height / 2, "the bitmap header");
  if (!isIconImageDepth(bitCount)) {
    add(FindingKind::UnsupportedBitCount, i,
        "its bit count is " + std::to_string(bitCount) +
            "; icon images have 1, 4, 8, 16, 24 or 32");
    return;
  }
  if (compression != kBiRgb) {
    add(FindingKind::UnsupportedCompression, i,
        "its compression is " + std::to_string(compression) + compressionName(compression) +
            "; icon images are stored uncompressed");
    return;
  }
  const std::int64_t pictureHeight = height / 2;
  if (width <= 0 || pictureHeight <= 0) return;

  const std::uint64_t tableEntries = colorTableEntries(bitCount, colorsUsed);
  const std::int64_t xorStride = limits::rowStride(width, bitCount);
  const std::int64_t andStride = limits::rowStride(width, 1);
  const auto xorBytes = limits::checkedMul(xorStride, pictureHeight);
  const auto andBytes = limits::checkedMul(andStride, pictureHeight);
  if (!xorBytes || !andBytes) return;
  const std::uint64_t xorOffset = std::uint64_t{headerSize} + 4 * tableEntries;
  const std::uint64_t andOffset = xorOffset + static_cast<std::uint64_t>(*xorBytes);
  const std::uint64_t andEnd = andOffset + static_cast<std::uint64_t>(*andBytes);
  // A version-5 header may carry a colour profile, or its file name, which then belongs to
  // the image wherever its offset (from the header's start) puts it.
  std::uint64_t profileEnd = 0;
  if (headerSize >= kV5HeaderSize && data.size() >= kV5HeaderSize) {
    ByteReader v5(data);
    v5.seek(kV5ColorSpaceType);
    const std::uint32_t colorSpace = v5.u32();
    v5.seek(kV5ProfileData);
    const std::uint64_t profileData = v5.u32();
    const std::uint64_t profileSize = v5.u32();
    if (colorSpace == kProfileEmbedded || colorSpace == kProfileLinked) {
      profileEnd = profileData + profileSize;
    }
  }
  const std::uint64_t needed = std::max(andEnd, profileEnd);
  const std::uint64_t given = facts.entry.dwBytesInRes;
  // Without its colour rows an image is refused; without its mask (or part of it) Windows
  // takes it as having none at all.
  const bool maskMissing = complete && given < andEnd && given >= std::max(andOffset, profileEnd);
  if (maskMissing) {
    // Only the colour rows at hand are looked at: an entry examined by its headers alone,
    // or one the file cuts short, holds fewer than it claims.
    const std::uint64_t rowsFrom = std::min<std::uint64_t>(xorOffset, data.size());
    const std::uint64_t rowsHeld =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(*xorBytes), data.size() - rowsFrom);
    const std::span<const std::uint8_t> colourRows =
        data.subspan(static_cast<std::size_t>(rowsFrom), static_cast<std::size_t>(rowsHeld));
    const std::string alphaNote =
        bitCount == 32 && carriesAlpha(colourRows)
            ? "its alpha gives the transparency"
            : "with no alpha to stand in, every pixel shows opaque";
    add(FindingKind::MaskMissing, i,
        (given == andOffset ? "its mask rows are left out"
                            : "its mask rows are cut short (" + std::to_string(given - andOffset) +
                                  " of " + std::to_string(*andBytes) + " bytes)") +
            ": Windows reads it without a mask (" + alphaNote +
            "), icotool lists no entry of it and older readers refuse it");
  } else if (complete && given < needed) {
    add(FindingKind::BytesShort, i,
        "the directory gives it " + std::to_string(given) + " bytes, its image needs " +
            std::to_string(needed));
  } else if (complete && given > needed) {
    add(FindingKind::BytesLong, i,
        "the directory gives it " + std::to_string(given) + " bytes, its image needs only " +
            std::to_string(needed));
  }
  if (bitCount == 32 && !maskMissing && needed <= data.size() && !shallow_[i]) {
    checkMask(facts,
              data.subspan(static_cast<std::size_t>(xorOffset), static_cast<std::size_t>(*xorBytes)),
              data.subspan(static_cast<std::size_t>(andOffset), static_cast<std::size_t>(*andBytes)),
              width, pictureHeight, andStride);
  }
  if (width == kMaxDirectorySide && pictureHeight == kMaxDirectorySide) {
    add(FindingKind::Bitmap256, i,
        "a 256x256 image stored as a bitmap of " + std::to_string(given) +
            " bytes; as PNG it would be a fraction of that, and loaders older than Windows "
            "Vista, and Wine's file loader, take its directory size 0 as 0 and pass it over");
  }
}

void Inspector::checkMask(const EntryFacts& facts, std::span<const std::uint8_t> xorRows,
                          std::span<const std::uint8_t> andRows, std::int64_t width,
                          std::int64_t height, std::int64_t andStride) {
  // A 32-bit image that leaves every alpha byte 0 has no alpha, and its mask is its
  // transparency; one with alpha shows its mask to every reader that ignores alpha.
  if (!carriesAlpha(xorRows)) return;
  std::int64_t unmasked = 0;
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* pixels = xorRows.data() + y * width * 4;
    const MaskRow mask(andRows.subspan(static_cast<std::size_t>(y * andStride),
                                       static_cast<std::size_t>(andStride)));
    for (std::int64_t x = 0; x < width; ++x) {
      const bool clear = pixels[4 * x + 3] == 0;
      if (clear && !mask.set(static_cast<std::uint64_t>(x))) ++unmasked;
    }
  }
  if (unmasked == 0) return;
  add(FindingKind::AlphaWithoutMask, facts.index,
      std::to_string(unmasked) +
          " of its pixels are transparent in alpha but opaque in its mask, "
          "so readers without alpha show them");
}

void Inspector::examinePng(const EntryFacts& facts, std::span<const std::uint8_t> data,
                           bool complete) {
  const std::size_t i = facts.index;
  const std::optional<PngHeader> header = readPngHeader(data);
  if (!header) {
    if (complete)
      add(FindingKind::PngDamaged, i, "its PNG stream does not start with a header chunk");
    return;
  }
  const std::size_t before = result_.findings.size();

  checkSizeAgainstDirectory(facts, header->width, header->height, "the PNG header");
  if (header->bitDepth == 16) {
    add(FindingKind::Png16Bit, i,
        "its PNG image is 16-bit " + std::string(pngColorName(header->colorType)) +
            "; Wine refuses it, and Microsoft documents PNG icon images as 8-bit RGBA");
  } else if (header->colorType != kPngColorRgba || header->bitDepth != 8) {
    add(FindingKind::PngNotRgba8, i,
        "its PNG image is " + std::to_string(header->bitDepth) + "-bit " +
            pngColorName(header->colorType) + ", not 8-bit RGBA" +
            pngNotRgbaConsequence(header->colorType, pngHasChunk(data, "tRNS")));
  }
  if (header->interlace != 0) add(FindingKind::PngInterlaced, i, "its PNG image is interlaced");
  if (!complete || shallow_[i]) return;

  // Walk the chunks to the end chunk: each one's checksum, and where the stream ends
  // against the byte count the directory gives.
  std::uint64_t at = 8;
  bool sound = true;
  // A stream that stops before its end chunk may yet hold all of its image data, which
  // Windows then draws; only a stream whose data is cut is refused.
  auto endsEarly = [&] {
    sound = false;
    bool decoded = true;
    try {
      decodePng(data, data.size(), caps_);
    } catch (const Exception&) {
      decoded = false;
    }
    add(decoded ? FindingKind::PngUnended : FindingKind::BytesShort, i,
        "its " + std::to_string(data.size()) +
            " bytes end inside the PNG stream, before its end chunk" +
            (decoded ? "; its image data is whole" : ""));
  };
  for (;;) {
    if (at + 8 > data.size()) {
      endsEarly();
      break;
    }
    const std::uint32_t length = pngNumber(data.data() + at);
    if (length > kMaxChunkLength) {
      add(FindingKind::PngDamaged, i,
          "its PNG chunk at byte " + std::to_string(at) + " claims " + std::to_string(length) +
              " bytes");
      sound = false;
      break;
    }
    const std::uint64_t end = at + 12 + length;
    if (end > data.size()) {
      endsEarly();
      break;
    }
    const std::uint8_t* name = data.data() + at + 4;
    const std::uint32_t state =
        crc32::update(crc32::kStart, data.subspan(static_cast<std::size_t>(at + 4), length + 4));
    if (crc32::finish(state) != pngNumber(data.data() + at + 8 + length)) {
      add(FindingKind::PngCrc, i, "its PNG chunk " + chunkName(name) + " fails its checksum");
      sound = false;
      break;
    }
    if (startsWith({name, 4}, "IEND")) {
      if (end < data.size()) {
        add(FindingKind::BytesLong, i,
            "the directory gives it " + std::to_string(data.size()) +
                " bytes, its PNG stream ends after " + std::to_string(end));
      }
      break;
    }
    at = end;
  }
  // The pixel data is worth decoding only when everything around it is sound, and the
  // picture is no larger than an icon may be.
  if (!sound || result_.findings.size() != before) return;
  try {
    decodePng(data, data.size(), caps_);
  } catch (const Exception&) {
    add(FindingKind::PngDamaged, i, "its PNG image data cannot be decoded");
  }
}

void Inspector::findOverlaps() {
  shallow_.assign(result_.entries.size(), false);
  struct Range {
    std::uint64_t begin;
    std::uint64_t end;
    std::size_t index;
  };
  std::vector<Range> ranges;
  for (const EntryFacts& facts : result_.entries) {
    const std::uint64_t begin = facts.entry.dwImageOffset;
    const std::uint64_t end =
        std::min<std::uint64_t>(begin + facts.entry.dwBytesInRes, file_.fileSize());
    if (begin < end) ranges.push_back(Range{begin, end, facts.index});
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return std::tie(a.begin, a.index) < std::tie(b.begin, b.index);
  });
  // Sorted by start, a range overlaps an earlier one exactly when it starts before the
  // furthest end so far; naming that one entry is enough to find the fault.
  std::uint64_t furthest = 0;
  std::size_t owner = 0;
  for (const Range& range : ranges) {
    if (range.begin < furthest) {
      const std::size_t first = std::min(owner, range.index);
      const std::size_t second = std::max(owner, range.index);
      overlaps_.emplace_back(second, first);
      shallow_[range.index] = true;
    }
    if (range.end > furthest) {
      furthest = range.end;
      owner = range.index;
    }
  }
}

void Inspector::checkSet() {
  const bool icon = result_.kind == IconKind::Icon;
  std::vector<const EntryFacts*> readable;
  for (const EntryFacts& facts : result_.entries) {
    if (facts.imageSize && facts.bitsPerPixel) readable.push_back(&facts);
  }
  // A size is there when an image has it, or when an entry claims it: an entry whose
  // image is not what it claims has its own finding already.
  auto hasSquare = [&](int side) {
    return std::any_of(result_.entries.begin(), result_.entries.end(), [&](const EntryFacts& f) {
      return (f.claimedWidth == side && f.claimedHeight == side) ||
             (f.imageSize && f.imageSize->width == side && f.imageSize->height == side);
    });
  };
  if (icon && !readable.empty()) {
    std::string missing;
    for (const int side : kCommonIconSides) {
      if (hasSquare(side)) continue;
      missing += (missing.empty() ? "" : ", ") + sizeText(side, side);
    }
    if (!missing.empty()) {
      add(FindingKind::FewerSizes, std::nullopt,
          "no entry of " + missing +
              ", of the sizes Windows shows an application icon at (16, 24, 32, 48 and 256); "
              "it stretches another entry there");
    }
  }
  std::map<std::tuple<int, int, int>, std::size_t> seen;
  for (const EntryFacts* facts : readable) {
    const int bits = *facts->bitsPerPixel;
    if (facts->format == ImageFormat::Png && (facts->imageSize->width < kSmallestPngSide ||
                                              facts->imageSize->height < kSmallestPngSide)) {
      add(FindingKind::SmallPng, facts->index,
          "a PNG image of " + sizeText(facts->imageSize->width, facts->imageSize->height) +
              "; readers older than Windows Vista show only bitmaps at that size");
    }
    const auto key = std::make_tuple(facts->imageSize->width, facts->imageSize->height, bits);
    const auto [place, added] = seen.emplace(key, facts->index);
    // Two entries over the same data are already an overlap; naming them twice helps no one.
    if (!added &&
        result_.entries[place->second].entry.dwImageOffset != facts->entry.dwImageOffset) {
      add(FindingKind::DuplicateEntry, facts->index,
          "the same size and depth (" +
              sizeText(facts->imageSize->width, facts->imageSize->height) + ", " +
              std::to_string(bits) + " bpp) as entry " + std::to_string(place->second));
    }
    // Windows passes over a PNG entry's colour count and bit count: a resource compiler
    // records 32 bits for any PNG image and the loaders take it as that, whatever the
    // directory or the PNG's own depth say. Held to the PNG's depth, the fields would only
    // make noise, so they are held to nothing.
    if (facts->format == ImageFormat::Png) continue;
    const int expectedColors = bits < 8 ? 1 << bits : 0;
    if (facts->entry.bColorCount != expectedColors) {
      add(FindingKind::ColorCountMismatch, facts->index,
          "the directory counts " + std::to_string(facts->entry.bColorCount) +
              " colours, where a " + std::to_string(bits) + "-bit image has " +
              (bits < 8 ? std::to_string(expectedColors) : std::string("0 (too many to count)")));
    }
    if (icon && facts->entry.wBitCount != 0 && facts->entry.wBitCount != bits) {
      add(FindingKind::BitCountMismatch, facts->index,
          "the directory says " + std::to_string(facts->entry.wBitCount) + " bpp, the image has " +
              std::to_string(bits));
    }
  }
  if (!icon) return;
  // Readers choose by the directory, as the window does: among the entries of the size
  // they want, one that counts fewer colours never replaces the best so far, and a tie
  // goes to the later entry. Played out per size over the readable entries of that size
  // (one pass, however many sizes a hostile directory names), on a full-colour display.
  struct SizeChoice {
    const EntryFacts* taken = nullptr;
    const EntryFacts* deepest = nullptr;
  };
  std::map<std::pair<int, int>, SizeChoice> choices;
  for (const EntryFacts* facts : readable) {
    SizeChoice& choice = choices[std::make_pair(facts->claimedWidth, facts->claimedHeight)];
    if (!choice.taken || facts->entry.colorValue() >= choice.taken->entry.colorValue()) {
      choice.taken = facts;
    }
    if (!choice.deepest || *facts->bitsPerPixel > *choice.deepest->bitsPerPixel) {
      choice.deepest = facts;
    }
  }
  for (const auto& [size, choice] : choices) {
    if (*choice.taken->bitsPerPixel >= *choice.deepest->bitsPerPixel) continue;
    add(FindingKind::OrderPicksLowerDepth, choice.taken->index,
        "readers choosing " + sizeText(size.first, size.second) + " take this " +
            std::to_string(*choice.taken->bitsPerPixel) + "-bit entry over the " +
            std::to_string(*choice.deepest->bitsPerPixel) + "-bit entry " +
            std::to_string(choice.deepest->index) +
            ", by the order and colour counts of the directory");
  }
  // An entry already named as a duplicate, as the shallower one the window takes, or as
  // another entry's bytes over again, is never picked for that same reason.
  std::vector<bool> picked(result_.entries.size(), false);
  for (const Finding& finding : result_.findings) {
    if (finding.entry && (finding.kind == FindingKind::DuplicateEntry ||
                          finding.kind == FindingKind::OrderPicksLowerDepth ||
                          finding.kind == FindingKind::OverlapsEntry)) {
      picked[*finding.entry] = true;
    }
  }
  std::vector<int> bits(result_.entries.size(), 0);
  for (const EntryFacts& facts : result_.entries) bits[facts.index] = entryBits(file_, facts);
  for (const int depth : kDisplayDepths) {
    for (const int side : kPickedSides) {
      const auto pick = pickBy(result_.entries, side, depth,
                               [&](const EntryFacts& facts) { return bits[facts.index]; });
      if (pick) picked[*pick] = true;
    }
  }
  // Entries whose images cannot be read have their errors already.
  for (const EntryFacts* facts_ : readable) {
    const EntryFacts& facts = *facts_;
    if (picked[facts.index]) continue;
    add(FindingKind::NeverPicked, facts.index,
        "Windows never picks this " + std::to_string(bits[facts.index]) + "-bit " +
            sizeText(facts.claimedWidth, facts.claimedHeight) +
            " entry for an icon of 16 to 256 pixels on a display of any depth");
  }
}

}  // namespace

const FindingGrade& gradeOf(FindingKind kind) {
  using enum Severity;
  // In the order of FindingKind.
  static const FindingGrade kGrades[] = {
      {Error, "not-an-icon", "Windows refuses a file that is no icon or cursor."},
      {Warning, "header-reserved",
       "Windows reads the file whatever its first word holds; the format documents it as 0."},
      {Error, "header-type", "Windows refuses a file whose type is neither 1 nor 2."},
      {Error, "no-entries", "Windows finds no image to show in an empty directory."},
      {Error, "directory-past-end", "Windows refuses a file cut short inside its directory."},
      {Warning, "entry-reserved",
       "Windows ignores the entry's reserved byte; Tarvello's window counts it into the "
       "entry's colours, so its choice of entry can change."},
      {Error, "data-past-end",
       "Windows refuses an image whose bytes run past the end of the file."},
      {Error, "overlaps-directory",
       "Windows reads directory bytes as the image's header, and refuses or misdraws it."},
      {Warning, "overlaps-entry",
       "Windows draws each entry from the shared bytes; a writer that lays out images this "
       "way has lost track of them."},
      {Error, "bytes-short",
       "Windows refuses an image whose colour rows, or PNG stream, do not fit in the bytes "
       "the directory gives it."},
      {Warning, "bytes-long",
       "Windows reads the image and ignores the bytes after it, which only make the file "
       "larger."},
      {Error, "size-mismatch",
       "Windows chooses entries by the directory's size and then draws the image at its own, "
       "so the entry is taken for a size it does not have and stretched."},
      {Error, "height-not-doubled",
       "Windows takes half the rows for colour and half for the mask, and draws a picture "
       "of half the height."},
      {Error, "height-negative",
       "Windows refuses an icon image stored top-down; the format has only bottom-up rows."},
      {Error, "header-unreadable",
       "Windows reads a header of another size as a different header and refuses or "
       "misdraws the image."},
      {Error, "bit-count",
       "Windows draws no icon image of a bit count other than 1, 4, 8, 16, 24 or 32."},
      {Error, "compression",
       "Windows takes the first pixels of a bit-field image for its masks and misdraws the "
       "rest; Microsoft's icon format documents uncompressed images only."},
      {Warning, "png-not-rgba",
       "Microsoft documents PNG icon images as 32-bit RGBA. Windows' reader takes the other "
       "forms; Wine's draws grey images, and palette ones with transparency, right, and RGB "
       "ones and palette ones without transparency with red and blue swapped."},
      {Warning, "png-interlaced",
       "Windows draws an interlaced PNG image as any other; interlacing only makes it larger "
       "and slower to decode."},
      {Error, "png-crc",
       "Windows draws past a failed checksum, but ImageMagick refuses the image, and the PNG "
       "format has decoders treat a failed checksum of a critical chunk as an error."},
      {Error, "png-damaged", "Windows refuses a PNG image it cannot decode."},
      {Error, "kind-mismatch",
       "The two kinds keep different values in the directory (colour planes and bit count "
       "against the hotspot), so a reader that trusts the name misreads them."},
      {Warning, "fewer-sizes",
       "Windows stretches the nearest entry to any of 16, 24, 32, 48 and 256 that is missing, "
       "which blurs it or loses detail."},
      {Warning, "small-png",
       "Windows before Vista shows no PNG image; at small sizes a bitmap serves every reader."},
      {Warning, "alpha-without-mask",
       "Readers without alpha draw through the mask, and show pixels that alpha hides."},
      {Warning, "duplicate-entry",
       "Windows takes only the first of two entries of one size and depth; the other is dead "
       "weight."},
      {Warning, "order-picks-lower-depth",
       "Tarvello's window, choosing by the directory's colour counts, takes a shallower entry "
       "over a deeper one of the same size."},
      {Warning, "color-count",
       "Windows chooses by bit count, not by the colour count; readers that choose by the "
       "count, Tarvello's window among them, may take another entry."},
      {Warning, "bit-count-field",
       "Windows chooses an entry from a compiled resource by the bit count its resource "
       "compiler records from the image, not by this field; other readers trust it."},
      {Warning, "mask-missing",
       "Windows reads a bitmap image without its mask rows, its alpha giving the "
       "transparency; icotool and readers written to the format's letter refuse it."},
      {Warning, "bitmap-256",
       "A 256x256 bitmap is many times the size of the PNG it could be, and loaders that take "
       "the directory's 0 as 0 pass it over."},
      {Warning, "never-picked",
       "Windows never takes the entry for any common icon size on a display of any depth; it "
       "only makes the file larger."},
      {Error, "png-16-bit",
       "Wine refuses a PNG image of 16-bit samples, and Microsoft documents PNG icon images "
       "as 8-bit RGBA."},
      {Warning, "png-unended",
       "Windows draws a PNG image whose stream stops after its image data, before its end "
       "chunk; decoders that insist on the end chunk refuse it."},
      {Warning, "group-byte-count",
       "Windows loads a group's image by its resource and takes the resource's own size; "
       "the byte count in the group is not read, but tools that copy images by it cut them "
       "short or take bytes of the next."},
      {Error, "group-image-missing",
       "Windows fails to load the icon at every size for which it picks the entry whose "
       "image the file does not hold."},
      {Warning, "unused-image",
       "Windows loads icon and cursor images only through a group that names them; one that "
       "no group names only makes the file larger."},
  };
  static_assert(std::size(kGrades) == static_cast<std::size_t>(kLastFindingKind) + 1);
  return kGrades[static_cast<std::size_t>(kind)];
}

Severity severityOf(FindingKind kind) { return gradeOf(kind).severity; }

namespace {

template <class BitsOf>
std::optional<std::size_t> pickBy(const std::vector<EntryFacts>& entries, int side, int depth,
                                  BitsOf bitsOf) {
  // The first entry to bring the summed distance down fixes the two distances that count.
  std::int64_t bestTotal = -1;
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  for (const EntryFacts& facts : entries) {
    const auto [width, height] = pickedSize(facts.entry);
    const std::int64_t x = std::abs(std::int64_t{side} - width);
    const std::int64_t y = std::abs(std::int64_t{side} - height);
    if (bestTotal < 0 || x + y < bestTotal) {
      bestTotal = x + y;
      dx = x;
      dy = y;
    }
  }
  std::optional<std::size_t> pick;
  std::int64_t bestDepth = 0;
  for (const EntryFacts& facts : entries) {
    const auto [width, height] = pickedSize(facts.entry);
    if (std::abs(std::int64_t{side} - width) != dx || std::abs(std::int64_t{side} - height) != dy) {
      continue;
    }
    const std::int64_t distance = std::abs(std::int64_t{depth} - bitsOf(facts));
    if (!pick || distance < bestDepth) {
      pick = facts.index;
      bestDepth = distance;
    }
  }
  return pick;
}

}  // namespace

std::optional<std::size_t> windowsPick(std::span<const std::uint8_t> file,
                                       const std::vector<EntryFacts>& entries, int side,
                                       int depth) {
  return pickBy(entries, side, depth, [&](const EntryFacts& facts) { return entryBits(file, facts); });
}

bool IconInspection::hasErrors() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return severityOf(f.kind) == Severity::Error; });
}

bool IconInspection::hasWarnings() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return severityOf(f.kind) == Severity::Warning; });
}

IconInspection inspectIcon(IconFileReader& file, std::optional<IconKind> expected,
                           const limits::Limits& caps) {
  IconInspection result;
  Inspector(file, caps, result).run(expected);
  return result;
}

IconInspection inspectIcon(std::span<const std::uint8_t> file, std::optional<IconKind> expected,
                           const limits::Limits& caps) {
  const std::unique_ptr<ByteSource> source = memoryByteSource(file);
  IconFileReader reader(*source, caps);
  return inspectIcon(reader, expected, caps);
}

std::vector<Finding> inspectProgramGroup(const ResourceGroup& group) {
  std::vector<Finding> findings;
  if (group.missingImage) {
    findings.push_back(Finding{FindingKind::GroupImageMissing, std::nullopt, group.problem});
  }
  const char* imageWord = group.kind == IconKind::Icon ? "icon image " : "cursor image ";
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    const GroupImage& image = group.images[i];
    if (image.groupBytes == image.resourceSize) continue;
    findings.push_back(Finding{FindingKind::GroupBytesMismatch, i,
                               entryText(i) + "the group gives it " +
                                   std::to_string(image.groupBytes) + " bytes, " + imageWord +
                                   std::to_string(image.id) + " holds " +
                                   std::to_string(image.resourceSize)});
  }
  return findings;
}

std::vector<Finding> inspectProgramImages(const ProgramResources& resources) {
  std::vector<Finding> findings;
  for (const IconKind kind : {IconKind::Icon, IconKind::Cursor}) {
    const std::string word = kind == IconKind::Icon ? "icon" : "cursor";
    // A crafted file may hold a quarter of a million images no group names; past the first
    // few, one line says how many more, so the report stays a report.
    std::uint64_t more = 0;
    std::uint64_t moreBytes = 0;
    std::size_t listed = 0;
    for (const ImageResource& image : resources.unnamedImages) {
      if (image.kind != kind) continue;
      if (listed == kMaxUnnamedImagesListed) {
        ++more;
        moreBytes += image.size;
        continue;
      }
      ++listed;
      findings.push_back(Finding{FindingKind::UnnamedImage, std::nullopt,
                                 word + " image " + std::to_string(image.id) + ", language " +
                                     std::to_string(image.language) + ", of " +
                                     std::to_string(image.size) + " bytes, is named by no " +
                                     word + " group"});
    }
    if (more > 0) {
      findings.push_back(Finding{FindingKind::UnnamedImage, std::nullopt,
                                 std::to_string(more) + " more " + word + " images, of " +
                                     std::to_string(moreBytes) + " bytes in all, are named by no " +
                                     word + " group"});
    }
  }
  return findings;
}

std::optional<IconKind> kindFromName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  std::string extension(path.substr(dot));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".ico") return IconKind::Icon;
  if (extension == ".cur") return IconKind::Cursor;
  return std::nullopt;
}

}  // namespace tarvello
