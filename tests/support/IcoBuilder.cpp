/*
 * Builds icon files byte by byte for tests. DibImage keeps pixels and mask bits top row first and,
 * on build, lays them out as a header, a colour table, bottom-up XOR rows and AND rows; header
 * fields set outright change only the values stored, never the layout. IcoBuilder writes the icon
 * header and one 16-byte directory entry per image, each with the offset its data lands at, then
 * appends every entry's data in order. pngStream makes a minimal uncompressed RGBA PNG, and
 * pngClaimingSize rewrites the size its header states.
 */
#include "support/IcoBuilder.h"

#include <algorithm>
#include <array>

#include "support/ByteBuilder.h"

namespace tarvello::test {

namespace {

// Bytes per stored row, padded to a multiple of four: width 5 at 1 bit gives 4, width 16 at 24
// bits gives 48, and width 16 at 32 bits gives 64.
std::size_t stride(int width, int bits) {
  return static_cast<std::size_t>((width * bits + 31) / 32) * 4;
}

// The CRC-32 that PNG chunks carry, from a 256-entry table made once on the first call; the value
// is inverted before and after, so passing an earlier result as crc continues it over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC covers the type and the body but not the length, which is why type and body are joined
// in one buffer before it is computed.
void putChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& body) {
  putBigEndian(out, static_cast<std::uint32_t>(body.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBigEndian(out, crc32(typed.data(), typed.size()));
}

}  // namespace

DibImage::DibImage(int width, int height, int bits)
    : width_(width),
      height_(height),
      bits_(bits),
      pixels_(static_cast<std::size_t>(width) * height, 0),
      transparent_(static_cast<std::size_t>(width) * height, false) {}

DibImage& DibImage::colors(std::vector<RGBQUAD> table) {
  colors_ = std::move(table);
  return *this;
}

DibImage& DibImage::pixel(int x, int y, std::uint32_t value) {
  pixels_.at(static_cast<std::size_t>(y) * width_ + x) = value;
  return *this;
}

DibImage& DibImage::fill(std::uint32_t value) {
  pixels_.assign(pixels_.size(), value);
  return *this;
}

DibImage& DibImage::transparent(int x, int y) {
  transparent_.at(static_cast<std::size_t>(y) * width_ + x) = true;
  return *this;
}

DibImage& DibImage::headerSize(std::uint32_t size) {
  headerSize_ = size;
  return *this;
}

DibImage& DibImage::heightField(std::int32_t value) {
  heightField_ = value;
  return *this;
}

DibImage& DibImage::bitCount(std::uint16_t value) {
  bitCountField_ = value;
  return *this;
}

DibImage& DibImage::compression(std::uint32_t value) {
  compression_ = value;
  return *this;
}

// Layout follows bits_, width_ and height_ alone: bitCount and heightField change only the stored
// fields, a headerSize above 40 adds zero bytes, and a size of 40 or less still writes all forty
// bytes of fields.
std::vector<std::uint8_t> DibImage::build() const {
  ByteBuilder b;
  b.u32(headerSize_)
      .i32(width_)
      .i32(heightField_.value_or(2 * height_))
      .u16(1)
      .u16(bitCountField_.value_or(static_cast<std::uint16_t>(bits_)))
      .u32(compression_)
      .u32(0)
      .i32(0)
      .i32(0)
      .u32(0)
      .u32(0);
  if (headerSize_ > 40) b.zeros(headerSize_ - 40);
  // Only depths of 8 bits or less get a table, always of 2^bits entries written blue, green, red,
  // reserved; entries not given are all zero.
  if (bits_ <= 8) {
    for (std::size_t i = 0; i < (std::size_t{1} << bits_); ++i) {
      RGBQUAD q = i < colors_.size() ? colors_[i] : RGBQUAD{};
      b.u8(q.rgbBlue).u8(q.rgbGreen).u8(q.rgbRed).u8(q.rgbReserved);
    }
  }

  std::vector<std::uint8_t> xorRows(stride(width_, bits_) * height_, 0);
  std::vector<std::uint8_t> andRows(stride(width_, 1) * height_, 0);
  for (int y = 0; y < height_; ++y) {
    // Picture row y goes to stored row height-1-y, since both pixel blocks are stored bottom row
    // first.
    std::uint8_t* xorRow = xorRows.data() + stride(width_, bits_) * (height_ - 1 - y);
    std::uint8_t* andRow = andRows.data() + stride(width_, 1) * (height_ - 1 - y);
    for (int x = 0; x < width_; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * width_ + x;
      std::uint32_t v = pixels_[i];
      auto red = static_cast<std::uint8_t>(v >> 16);
      auto green = static_cast<std::uint8_t>(v >> 8);
      auto blue = static_cast<std::uint8_t>(v);
      switch (bits_) {
        case 1:
        case 4:
        case 8: {
          // Indexed pixels fill each byte from its high bits: at 4 bits, x=2 gives bit 8 and shift
          // 4, the high nibble of byte 1, and x=3 gives shift 0, its low nibble.
          int bit = x * bits_;
          int shift = 8 - bits_ - bit % 8;
          xorRow[bit / 8] |= static_cast<std::uint8_t>(v << shift);
          break;
        }
        case 16: {
          // Five bits per channel, red highest and the top bit clear: 0x2060A0 packs to
          // (4<<10)|(12<<5)|20 = 0x1194, stored as 94 11.
          auto packed =
              static_cast<std::uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
          xorRow[2 * x] = static_cast<std::uint8_t>(packed);
          xorRow[2 * x + 1] = static_cast<std::uint8_t>(packed >> 8);
          break;
        }
        case 24:
          xorRow[3 * x] = blue;
          xorRow[3 * x + 1] = green;
          xorRow[3 * x + 2] = red;
          break;
        // Every other depth, 32 among them, takes four bytes: blue, green, red, then the value's
        // top byte as alpha.
        default:
          xorRow[4 * x] = blue;
          xorRow[4 * x + 1] = green;
          xorRow[4 * x + 2] = red;
          xorRow[4 * x + 3] = static_cast<std::uint8_t>(v >> 24);
          break;
      }
      // One mask bit per pixel, the leftmost pixel in the high bit: x=9 sets 0x40 in byte 1.
      if (transparent_[i]) andRow[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  b.bytes(xorRows).bytes(andRows);
  return b.build();
}

IcoBuilder& IcoBuilder::reserved(std::uint16_t value) {
  reserved_ = value;
  return *this;
}

IcoBuilder& IcoBuilder::type(std::uint16_t value) {
  type_ = value;
  return *this;
}

IcoBuilder& IcoBuilder::count(std::uint16_t value) {
  count_ = value;
  return *this;
}

IcoBuilder& IcoBuilder::entry(IcoEntry value) {
  entries_.push_back(std::move(value));
  return *this;
}

// Sides are cast to one byte, so 256 is stored as 0; bitCount keeps the entry's default of 0, and
// the data is built here, so later changes to dib do not reach it.
IcoBuilder& IcoBuilder::image(const DibImage& dib, std::uint8_t colorCount) {
  IcoEntry e;
  e.width = static_cast<std::uint8_t>(dib.width());
  e.height = static_cast<std::uint8_t>(dib.height());
  e.colorCount = colorCount;
  e.data = dib.build();
  return entry(std::move(e));
}

std::vector<std::uint8_t> IcoBuilder::build() const {
  ByteBuilder b;
  b.u16(reserved_).u16(type_).u16(count_.value_or(static_cast<std::uint16_t>(entries_.size())));
  // Data starts right after the 6-byte header and the 16-byte entries, at 86 for five entries; the
  // running offset grows by each entry's real data size, so an overridden bytesInRes or
  // imageOffset leaves later entries' offsets true.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries_.size());
  for (const IcoEntry& e : entries_) {
    b.u8(e.width).u8(e.height).u8(e.colorCount).u8(e.reserved).u16(e.planes).u16(e.bitCount);
    b.u32(e.bytesInRes.value_or(static_cast<std::uint32_t>(e.data.size())));
    b.u32(e.imageOffset.value_or(offset));
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const IcoEntry& e : entries_) b.bytes(e.data);
  return b.build();
}

std::vector<std::uint8_t> pngStream(int width, int height, const std::vector<Argb>& pixels,
                                    bool interlaced) {
  struct Pass {
    int x0, y0, dx, dy;
  };
  // Adam7's passes: where each starts and how far apart its pixels lie. A whole picture is
  // one pass over every pixel.
  const std::vector<Pass> passes =
      interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<Pass>{{0, 0, 1, 1}};
  // Each row is a filter byte then red, green, blue and alpha samples; at() throws when pixels
  // holds fewer than width*height values.
  std::vector<std::uint8_t> raw;
  for (const Pass& pass : passes) {
    // A pass with no pixels has no rows at all, not even their filter bytes.
    if (pass.x0 >= width) continue;
    for (int y = pass.y0; y < height; y += pass.dy) {
      raw.push_back(0);  // no filter
      for (int x = pass.x0; x < width; x += pass.dx) {
        Argb c = pixels.at(static_cast<std::size_t>(y) * width + x);
        raw.push_back(static_cast<std::uint8_t>(c >> 16));
        raw.push_back(static_cast<std::uint8_t>(c >> 8));
        raw.push_back(static_cast<std::uint8_t>(c));
        raw.push_back(static_cast<std::uint8_t>(c >> 24));
      }
    }
  }
  // A zlib stream of stored blocks: no compression, so no encoder is needed.
  std::vector<std::uint8_t> zlib{0x78, 0x01};
  // 0x78 0x01 is a zlib header whose value is a multiple of 31. Each stored block is a final-flag
  // byte, the length and its one's complement, both low byte first, then up to 65535 raw bytes:
  // 70000 bytes make blocks of 65535 and 4465, the second marked last. The do loop writes one
  // empty final block when raw is empty.
  std::size_t done = 0;
  do {
    std::size_t n = std::min<std::size_t>(raw.size() - done, 65535);
    bool last = done + n == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(n));
    zlib.push_back(static_cast<std::uint8_t>(n >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~n));
    zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(done),
                raw.begin() + static_cast<std::ptrdiff_t>(done + n));
    done += n;
  } while (done < raw.size());
  // The zlib trailer is the Adler-32 of the raw data, big-endian; reducing both sums mod 65521 at
  // each byte keeps them within 32 bits.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  putBigEndian(ihdr, static_cast<std::uint32_t>(width));
  putBigEndian(ihdr, static_cast<std::uint32_t>(height));
  // Bit depth 8, colour type 6 (RGBA), compression and filter 0, then the interlace method.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  putChunk(png, "IHDR", ihdr);
  putChunk(png, "IDAT", zlib);
  putChunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> pngClaimingSize(std::vector<std::uint8_t> png, std::uint32_t width,
                                          std::uint32_t height) {
  // IHDR's body starts 16 bytes in: signature, length, type.
  std::vector<std::uint8_t> sides;
  // The pixel data keeps its real size; the stream must begin with IHDR, as pngStream makes it,
  // and hold at least 33 bytes.
  putBigEndian(sides, width);
  putBigEndian(sides, height);
  std::copy(sides.begin(), sides.end(), png.begin() + 16);
  std::vector<std::uint8_t> crc;
  // The CRC covers IHDR's type and 13-byte body, the 17 bytes from offset 12, and sits right after
  // them at 29.
  putBigEndian(crc, crc32(png.data() + 12, 17));
  std::copy(crc.begin(), crc.end(), png.begin() + 29);
  return png;
}

}  // namespace tarvello::test
