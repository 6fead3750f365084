/*
 * Builds the icon files the inspection tests read: one sound icon of five opaque entries, and a
 * list of broken icons, each a name, an extension, its bytes and the finding kind and message
 * expected of it. Each broken case starts from a fresh copy of the sound entries and changes one
 * field or a few bytes, so its defect stands alone, and the sizes and offsets in its message
 * follow the sound layout. Directory and bitmap bytes come from IcoBuilder and DibImage, PNG
 * streams from pngStream or pngFile.
 */
#include "support/InspectFixtures.h"

#include <ostream>

#include "base/Crc32.h"
#include "support/ByteBuilder.h"
#include "support/IcoBuilder.h"
#include "support/PngBuilder.h"

namespace tarvello::test {

namespace {

// Alpha 0xFF, red 0x20, green 0x60, blue 0xA0; the PNG rows below spell it as the samples 20 60 A0
// FF.
constexpr Argb kOpaqueBlue = 0xFF2060A0;

// Like IcoBuilder::image, but with the directory's bit count given; the colour count stays 0.
IcoEntry bitmapEntry(const DibImage& dib, std::uint16_t bitCount) {
  IcoEntry entry;
  entry.width = static_cast<std::uint8_t>(dib.width());
  entry.height = static_cast<std::uint8_t>(dib.height());
  entry.bitCount = bitCount;
  entry.data = dib.build();
  return entry;
}

// Every pixel is opaque in alpha and every mask bit stays clear, so the image is opaque in both.
DibImage opaque32(int side) { return DibImage(side, side, 32).fill(kOpaqueBlue); }

IcoEntry pngEntry(int width, int height) {
  IcoEntry entry;
  // The directory keeps a side's low byte, 0 for 256.
  entry.width = static_cast<std::uint8_t>(width);
  entry.height = static_cast<std::uint8_t>(height);
  entry.bitCount = 32;
  // The data is a real PNG of the given size, so its header states the true sides.
  entry.data = pngStream(width, height,
                         std::vector<Argb>(static_cast<std::size_t>(width) * height, kOpaqueBlue));
  return entry;
}

// The five sizes Windows shows an application icon at; 24 and 48 come last, so that the
// entries the fixtures change keep their places.
std::vector<IcoEntry> soundEntries() {
  // Indices used below: 0 is 16x16, 1 is 32x32, 2 the 256x256 PNG, the rest 32-bit bitmaps.
  return {bitmapEntry(opaque32(16), 32), bitmapEntry(opaque32(32), 32), pngEntry(256, 256),
          bitmapEntry(opaque32(24), 32), bitmapEntry(opaque32(48), 32)};
}

// Entries are copied as they stand, so overridden bytesInRes and imageOffset values reach the
// directory.
std::vector<std::uint8_t> build(const std::vector<IcoEntry>& entries, std::uint16_t type = 1) {
  IcoBuilder builder;
  builder.type(type);
  for (const IcoEntry& entry : entries) builder.entry(entry);
  return builder.build();
}

// The PNG with one byte changed and every chunk's checksum made to match again.
std::vector<std::uint8_t> patchedPng(std::vector<std::uint8_t> png, std::size_t at,
                                     std::uint8_t value) {
  png.at(at) = value;
  // Walks chunks from the end of the 8-byte signature, reading each big-endian length, and writes
  // the CRC over type and data big-endian after the data; it stops when fewer than 12 bytes, one
  // empty chunk, remain.
  for (std::size_t chunk = 8; chunk + 12 <= png.size();) {
    const std::size_t length = (std::size_t{png[chunk]} << 24) |
                               (std::size_t{png[chunk + 1]} << 16) |
                               (std::size_t{png[chunk + 2]} << 8) | png[chunk + 3];
    const std::uint32_t crc =
        crc32::finish(crc32::update(crc32::kStart, {png.data() + chunk + 4, length + 4}));
    for (int i = 0; i < 4; ++i) {
      png[chunk + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    chunk += 12 + length;
  }
  return png;
}

// Byte offsets inside every PNG stream pngStream makes: IHDR's colour type, and the first
// byte of IDAT's data (the zlib header).
constexpr std::size_t kPngColorType = 25;
// IHDR's body runs from 16 to 28 with the colour type at 25 after width, height and bit depth; its
// CRC ends at 33, and IDAT's length and type fill 33..40.
constexpr std::size_t kPngFirstIdatByte = 41;

}  // namespace

std::vector<std::uint8_t> soundIcon() { return build(soundEntries()); }

// googletest's printer finds this overload, so a case shows as its name and extension, such as
// header-type.ico.
void PrintTo(const BrokenIcon& icon, std::ostream* out) { *out << icon.name << icon.extension; }

std::vector<BrokenIcon> brokenIcons() {
  std::vector<BrokenIcon> icons;
  auto add = [&](std::string name, std::vector<std::uint8_t> bytes, FindingKind kind,
                 std::string message, std::string extension = ".ico") {
    icons.push_back(BrokenIcon{std::move(name), std::move(extension), std::move(bytes), kind,
                               std::move(message)});
  };
  // The sound icon's layout: the directory ends at 86, then 1128 bytes of the 16x16 image,
  // 4264 of the 32x32 one, the PNG at 5478, then 2440 bytes of the 24x24 image and 9640 of
  // the 48x48 one.
  const std::size_t pngBytes = soundEntries()[2].data.size();
  // 1128 is the 40-byte header, 16 rows of 64 colour bytes and 16 rows of 4 mask bytes. The PNG's
  // size comes from pngStream, so messages naming it are built from the real count.
  const std::string png = std::to_string(pngBytes);
  const std::string lastOffset = std::to_string(5478 + pngBytes + 2440);

  // Three signatures of other picture formats padded with zeros; only their first bytes set them
  // apart.
  add("not-an-icon-png", pngStream(16, 16, std::vector<Argb>(256, kOpaqueBlue)),
      FindingKind::NotAnIcon, "not an icon or cursor: it is a PNG picture");
  add("not-an-icon-bmp", ByteBuilder().text("BM").zeros(60).build(), FindingKind::NotAnIcon,
      "not an icon or cursor: it is a BMP picture");
  add("not-an-icon-jpeg", ByteBuilder().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).zeros(60).build(),
      FindingKind::NotAnIcon, "not an icon or cursor: it is a JPEG picture");
  {
    IcoBuilder builder;
    for (const IcoEntry& entry : soundEntries()) builder.entry(entry);
    add("header-reserved", builder.reserved(1).build(), FindingKind::HeaderReserved,
        "the header's reserved field is 1, not 0");
  }
  add("header-type", build(soundEntries(), 3), FindingKind::HeaderType,
      "the header's type is 3, where icons have 1 and cursors 2");
  // An empty builder writes a 6-byte header whose count is 0 and nothing after it.
  add("no-entries", IcoBuilder().build(), FindingKind::NoEntries, "the directory holds no entries");
  {
    std::vector<std::uint8_t> cut = soundIcon();
    // 40 bytes keep the 6-byte header, two whole entries and two bytes of a third.
    cut.resize(40);
    add("directory-cut", cut, FindingKind::DirectoryPastEnd,
        "the directory of 5 entries needs 86 bytes, the file holds 40");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e[1].reserved = 1;
    add("entry-reserved", build(e), FindingKind::EntryReserved,
        "entry 1: the directory's reserved byte is 1, not 0");
  }
  {
    std::vector<std::uint8_t> cut = soundIcon();
    // Only the last entry, 9640 bytes at lastOffset, is cut: the 100 bytes come off its end.
    cut.resize(cut.size() - 100);
    add("data-past-end", cut, FindingKind::DataPastEnd,
        "entry 4: its 9640 bytes at offset " + lastOffset +
            " run past the end of the file, which holds " + std::to_string(cut.size()));
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // The other entries keep their offsets, since the running offset does not follow an override.
    e[0].imageOffset = 38;
    add("overlaps-directory", build(e), FindingKind::OverlapsDirectory,
        "entry 0: its data at offset 38 lies inside the directory, which ends at 86");
  }
  {
    // A sixth entry over the first one's bytes (the first image starts at 102 once the
    // directory holds six entries).
    std::vector<IcoEntry> e = soundEntries();
    IcoEntry shared = e[0];
    // Clearing the copy's data adds no bytes to the file, so every other offset stays where it
    // was.
    shared.data.clear();
    shared.bytesInRes = 1128;
    shared.imageOffset = 102;
    e.push_back(shared);
    add("overlaps-entry", build(e), FindingKind::OverlapsEntry,
        "entry 5: its data overlaps the data of entry 0");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e[0].bytesInRes = 1000;  // the colour rows cut short
    add("bytes-short-bitmap", build(e), FindingKind::BytesShort,
        "entry 0: the directory gives it 1000 bytes, its image needs 1128");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Sixteen zero bytes are appended, so the directory's size becomes 1144 and every later offset
    // moves by 16.
    e[0].data.resize(e[0].data.size() + 16);
    add("bytes-long-bitmap", build(e), FindingKind::BytesLong,
        "entry 0: the directory gives it 1144 bytes, its image needs only 1128");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // The data stays whole, so later entries' offsets are unchanged.
    e[2].bytesInRes = static_cast<std::uint32_t>(pngBytes / 2);  // the image data cut
    add("bytes-short-png", build(e), FindingKind::BytesShort,
        "entry 2: its " + std::to_string(pngBytes / 2) +
            " bytes end inside the PNG stream, before its end chunk");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // 12 bytes is exactly the empty IEND chunk: length, type and CRC.
    e[2].bytesInRes = static_cast<std::uint32_t>(pngBytes - 12);  // the end chunk left out
    add("png-unended", build(e), FindingKind::PngUnended,
        "entry 2: its " + std::to_string(pngBytes - 12) +
            " bytes end inside the PNG stream, before its end chunk; its image data is whole");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Eight zero bytes follow the stream's end chunk.
    e[2].data.resize(pngBytes + 8);
    add("bytes-long-png", build(e), FindingKind::BytesLong,
        "entry 2: the directory gives it " + std::to_string(pngBytes + 8) +
            " bytes, its PNG stream ends after " + png);
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e[1].width = e[1].height = 40;
    add("size-mismatch", build(e), FindingKind::SizeMismatch,
        "entry 1: the directory says 40x40, the bitmap header 32x32");
  }
  {
    // What writers that store a side's low byte make of a 300-pixel-wide image.
    std::vector<IcoEntry> e = soundEntries();
    // 300 keeps its low byte, 300 - 256 = 44, in the directory.
    e.push_back(pngEntry(300, 64));
    add("size-above-255", build(e), FindingKind::SizeMismatch,
        "entry 5: the directory says 44x64, the PNG header 300x64 (a side above 256 cannot be "
        "stored in the directory; these are its low bytes)");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // The field says 16 where the default would be 32, twice the picture; the rows stay those of
    // 16x16.
    e[0] = bitmapEntry(opaque32(16).heightField(16), 32);
    add("height-not-doubled", build(e), FindingKind::HeightNotDoubled,
        "entry 0: the bitmap header's height is 16, not twice the picture's 16");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Minus twice the picture's height, over the same bottom-up rows.
    e[0] = bitmapEntry(opaque32(16).heightField(-32), 32);
    add("height-negative", build(e), FindingKind::HeightNegative,
        "entry 0: the bitmap header's height is -32; an icon image's height is positive");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Only the first field says 12; all forty bytes of header fields are still written.
    e[0] = bitmapEntry(opaque32(16).headerSize(12), 32);
    add("header-too-short", build(e), FindingKind::HeaderUnreadable,
        "entry 0: its bitmap header says it is 12 bytes long; an icon image's header has 40 or "
        "more");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Only the stored field changes; the rows stay laid out at 32 bits.
    e[0] = bitmapEntry(opaque32(16).bitCount(2), 32);
    add("bit-count-2", build(e), FindingKind::UnsupportedBitCount,
        "entry 0: its bit count is 2; icon images have 1, 4, 8, 16, 24 or 32");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // 3 is the bit-fields compression value; no masks are added and the rows stay plain 32-bit.
    e[0] = bitmapEntry(opaque32(16).compression(3), 32);
    add("compression-bit-fields", build(e), FindingKind::UnsupportedCompression,
        "entry 0: its compression is 3 (bit fields); icon images are stored uncompressed");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Colour type 2 where pngStream writes 6, the rows left at four samples a pixel and every
    // checksum made right; the directory says 24 bits.
    e[2].data = patchedPng(e[2].data, kPngColorType, 2);
    e[2].bitCount = 24;
    add("png-rgb", build(e), FindingKind::PngNotRgba8,
        "entry 2: its PNG image is 8-bit RGB, not 8-bit RGBA; Wine draws it with red and blue "
        "swapped");
  }
  {
    // The sound picture at 16 bits a sample: each 8-bit value repeated.
    PngLayout layout;
    layout.width = layout.height = 256;
    // Each sample doubled, 0x20 to 0x20 0x20, keeps the sound picture's colour; the directory says
    // 64 bits.
    layout.bitDepth = 16;
    const std::uint8_t rgba[4] = {0x20, 0x60, 0xA0, 0xFF};
    layout.rows.assign(256, std::vector<std::uint8_t>());
    for (std::vector<std::uint8_t>& row : layout.rows) {
      for (int x = 0; x < 256; ++x) {
        for (const std::uint8_t sample : rgba) row.insert(row.end(), {sample, sample});
      }
    }
    std::vector<IcoEntry> e = soundEntries();
    e[2].data = pngFile(layout);
    e[2].bitCount = 64;
    add("png-16-bit", build(e), FindingKind::Png16Bit,
        "entry 2: its PNG image is 16-bit RGBA; Wine refuses it, and Microsoft documents PNG "
        "icon images as 8-bit RGBA");
  }
  {
    // The sound picture truly interlaced: its passes as an interlacing decoder wants them.
    PngLayout layout;
    layout.width = layout.height = 256;
    layout.interlaced = true;
    layout.rows.assign(256, std::vector<std::uint8_t>());
    for (std::vector<std::uint8_t>& row : layout.rows) {
      for (int x = 0; x < 256; ++x) row.insert(row.end(), {0x20, 0x60, 0xA0, 0xFF});
    }
    std::vector<IcoEntry> e = soundEntries();
    e[2].data = pngFile(layout);
    add("png-interlaced", build(e), FindingKind::PngInterlaced,
        "entry 2: its PNG image is interlaced");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Only the checksum is wrong: the image data it covers is whole.
    const std::size_t idatLength = (std::size_t{e[2].data.at(kPngFirstIdatByte - 8)} << 24) |
                                   (std::size_t{e[2].data[kPngFirstIdatByte - 7]} << 16) |
                                   (std::size_t{e[2].data[kPngFirstIdatByte - 6]} << 8) |
                                   e[2].data[kPngFirstIdatByte - 5];
    // Flipping one bit of the CRC's first byte leaves the compressed data whole.
    e[2].data.at(kPngFirstIdatByte + idatLength) ^= 0x40;
    add("png-crc", build(e), FindingKind::PngCrc, "entry 2: its PNG chunk IDAT fails its checksum");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // A zero first zlib byte with the checksums made right, so only decoding fails.
    e[2].data = patchedPng(e[2].data, kPngFirstIdatByte, 0);
    add("png-damaged", build(e), FindingKind::PngDamaged,
        "entry 2: its PNG image data cannot be decoded");
  }
  add("cursor-named-icon", build(soundEntries(), 2), FindingKind::KindMismatch,
      "a cursor (type 2) in a file named as an icon");
  add("icon-named-cursor", soundIcon(), FindingKind::KindMismatch,
      "an icon (type 1) in a file named as a cursor", ".cur");

  {
    std::vector<IcoEntry> e = soundEntries();
    e.erase(e.begin() + 2);
    // Dropping the PNG leaves 16, 32, 24 and 48.
    add("no-256", build(e), FindingKind::FewerSizes,
        "no entry of 256x256, of the sizes Windows shows an application icon at (16, 24, 32, "
        "48 and 256); it stretches another entry there");
  }
  // Only 24x24 and the 256x256 PNG, so 16, 32 and 48 are missing.
  add("no-small-standard", build({bitmapEntry(opaque32(24), 32), pngEntry(256, 256)}),
      FindingKind::FewerSizes,
      "no entry of 16x16, 32x32, 48x48, of the sizes Windows shows an application icon at (16, "
      "24, 32, 48 and 256); it stretches another entry there");
  {
    std::vector<IcoEntry> e = soundEntries();
    e[1] = pngEntry(32, 32);
    add("small-png", build(e), FindingKind::SmallPng,
        "entry 1: a PNG image of 32x32; readers older than Windows Vista show only bitmaps at "
        "that size");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // Two black pixels and one white one, all with alpha 0 and their mask bits clear: three pixels
    // transparent in alpha and opaque in the mask.
    e[0] = bitmapEntry(opaque32(16).pixel(0, 0, 0).pixel(1, 0, 0).pixel(2, 5, 0x00FFFFFF), 32);
    add("alpha-without-mask", build(e), FindingKind::AlphaWithoutMask,
        "entry 0: 3 of its pixels are transparent in alpha but opaque in its mask, so readers "
        "without alpha show them");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e.push_back(bitmapEntry(opaque32(16), 32));
    add("duplicate", build(e), FindingKind::DuplicateEntry,
        "entry 5: the same size and depth (16x16, 32 bpp) as entry 0");
  }
  {
    // Both 32x32 entries count their colours as 0, "too many", and readers give the tie
    // to the later one.
    std::vector<IcoEntry> e = soundEntries();
    // Every pixel is index 0 and the table is padded to 256 entries; bitmapEntry leaves its colour
    // count 0, like entry 1's.
    e.push_back(bitmapEntry(DibImage(32, 32, 8).colors({RGBQUAD{0xA0, 0x60, 0x20, 0}}), 8));
    add("order-picks-8-bit", build(e), FindingKind::OrderPicksLowerDepth,
        "entry 5: readers choosing 32x32 take this 8-bit entry over the 32-bit entry 1, by the "
        "order and colour counts of the directory");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e[0].colorCount = 16;
    add("color-count", build(e), FindingKind::ColorCountMismatch,
        "entry 0: the directory counts 16 colours, where a 32-bit image has 0 (too many to "
        "count)");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e[0].bitCount = 8;
    add("bit-count-field", build(e), FindingKind::BitCountMismatch,
        "entry 0: the directory says 8 bpp, the image has 32");
  }
  {
    // What to-ico and icon-gen write: the 32-bit image's alpha and no mask rows after it.
    std::vector<IcoEntry> e = soundEntries();
    // 1064 is the 40-byte header and 1024 colour bytes without the 64 mask bytes; the data stays
    // whole, so later offsets hold.
    e[0].bytesInRes = 1064;
    add("mask-missing", build(e), FindingKind::MaskMissing,
        "entry 0: its mask rows are left out: Windows reads it without a mask (its alpha gives "
        "the transparency), icotool lists no entry of it and older readers refuse it");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    e[0] = bitmapEntry(DibImage(16, 16, 24).fill(0x2060A0), 24);
    // Header 40, colour rows 16 x 48 = 768 (16 pixels of 3 bytes, already a multiple of four), and
    // 20 of the 64 mask bytes: 828 of the data's 872.
    e[0].bytesInRes = 40 + 16 * 48 + 20;
    add("mask-cut-24-bit", build(e), FindingKind::MaskMissing,
        "entry 0: its mask rows are cut short (20 of 64 bytes): Windows reads it without a mask "
        "(with no alpha to stand in, every pixel shows opaque), icotool lists no entry of it "
        "and older readers refuse it");
  }
  {
    std::vector<IcoEntry> e = soundEntries();
    // 270376 is 40 + 256 x 1024 colour bytes + 256 x 32 mask bytes; both sides are stored as 0 in
    // the directory.
    e[2] = bitmapEntry(opaque32(256), 32);
    add("bitmap-256", build(e), FindingKind::Bitmap256,
        "entry 2: a 256x256 image stored as a bitmap of 270376 bytes; as PNG it would be a "
        "fraction of that, and loaders older than Windows Vista, and Wine's file loader, take "
        "its directory size 0 as 0 and pass it over");
  }
  {
    // A 31x31 entry beside the 32x32 one: never the nearest to any size Windows asks for.
    std::vector<IcoEntry> e = soundEntries();
    e.push_back(bitmapEntry(opaque32(31), 32));
    add("never-picked", build(e), FindingKind::NeverPicked,
        "entry 5: Windows never picks this 32-bit 31x31 entry for an icon of 16 to 256 pixels "
        "on a display of any depth");
  }
  return icons;
}

}  // namespace tarvello::test
