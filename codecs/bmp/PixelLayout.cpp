/*
 * Decodes and encodes pixel rows of bitmap data. Layout::of sorts a bit count, compression and
 * masks into one of four encodings. RowReader turns spans of a row into 0xAARRGGBB or BGRA bytes,
 * using a colour lookup for indexes or Channel scaling for bit fields. RowWriter does the reverse,
 * with a nearest-entry cache for indexed rows and precomputed per-byte field values. RowConverter
 * picks one strategy when it is built: a raw copy, an index copy, alpha forcing, a direct BGRA
 * read, or a pass through a 1024-pixel buffer.
 */
#include "codecs/bmp/PixelLayout.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "image/Quantize.h"

namespace tarvello::pixels {

namespace {

// A 16-bit BI_RGB pixel is five bits each of red, green and blue.
constexpr std::array<std::uint32_t, 3> kMasks555{0x7C00, 0x03E0, 0x001F};

// Shifts out the trailing zeros, then checks that the bits left are one run of ones, which has no
// bit in common with itself plus one. For 0x03E0 the shifted value is 0x1F, and 0x1F & 0x20 is 0,
// so it passes; 0x5 & 0x6 is 4, so it fails. A zero mask is rejected before the shift, since
// countr_zero(0) is 32. The 64-bit type keeps 0xFFFFFFFF + 1 from wrapping.
bool contiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  std::uint64_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

// Packs the colour as 0xAARRGGBB with alpha 255.
inline Argb fromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (Argb{r} << 16) | (Argb{g} << 8) | Argb{b};
}

inline std::uint32_t load16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

// Gives the little-endian value on any host; memcpy makes no assumption about alignment.
inline std::uint32_t load32(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
  }
}

// Both sinks take the pixel's index within the span. Storing 0xAARRGGBB little-endian puts B, G,
// R, A in memory, which is what the BGRA sink relies on.
struct ArgbSink {
  Argb* out;
  void operator()(int i, Argb v) const { out[i] = v; }
};

struct BgraSink {
  std::uint8_t* out;
  void operator()(int i, Argb v) const { store32(out + static_cast<std::size_t>(i) * 4, v); }
};

}  // namespace

namespace {

// The layout of `bits` per pixel with a compression, masks and table, however described.
Layout layoutOf(int bits, std::uint32_t compression, const std::array<std::uint32_t, 3>& masks,
                const std::vector<RGBQUAD>* table) {
  // The order of the tests matters. Any count of 8 bits or less is indexed, whatever the
  // compression. A 16-bit BI_RGB pixel gets the 5-5-5 masks, and 32-bit BI_RGB falls through to
  // Bgrx32.
  Layout layout;
  layout.bits = bits;
  layout.table = table;
  if (bits <= 8) {
    layout.encoding = Encoding::Indexed;
  } else if (bits == 24) {
    layout.encoding = Encoding::Bgr24;
  } else if (compression == BI_BITFIELDS) {
    layout.encoding = Encoding::Fields;
    layout.masks = masks;
  } else if (bits == 16) {
    layout.encoding = Encoding::Fields;
    layout.masks = kMasks555;
  } else {
    layout.encoding = Encoding::Bgrx32;
  }
  return layout;
}

}  // namespace

// The layout points at info.bmiColors, so it refers into info rather than holding its own table.
Layout Layout::of(const BITMAPINFO& info) {
  return layoutOf(info.bmiHeader.biBitCount, info.bmiHeader.biCompression, info.bmiMasks,
                  &info.bmiColors);
}

Layout Layout::of(int bits, std::uint32_t compression, const std::array<std::uint32_t, 3>& masks,
                  const std::vector<RGBQUAD>* table) {
  return layoutOf(bits, compression, masks, table);
}

// Indexed and 24-bit storage take only BI_RGB. For 16 and 32 bits, BI_RGB needs no masks. The
// pixel mask is built in 64 bits because shifting a 32-bit 1 by 32 is undefined. At 16 bits a mask
// of 0x10000 fails, being outside 0xFFFF.
bool validLayout(int bits, std::uint32_t compression, const std::array<std::uint32_t, 3>& masks) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      return compression == BI_RGB;
    case 16:
    case 32:
      break;
    default:
      return false;
  }
  if (compression == BI_RGB) return true;
  if (compression != BI_BITFIELDS) return false;
  std::uint64_t pixelMask = (std::uint64_t{1} << bits) - 1;
  // An empty mask is a channel the pixels do not carry: Windows reads it as 0.
  return std::all_of(masks.begin(), masks.end(), [pixelMask](std::uint32_t mask) {
    return mask == 0 || (contiguous(mask) && (mask & ~pixelMask) == 0);
  });
}

// Always returns 2^bits opaque entries, so any index unpacked from the data is in range. Table
// entries past 2^bits are ignored, and a null table gives all black; for example, 4 bits with 3
// entries gives 16 colours, 13 of them black.
std::vector<Argb> indexColors(const std::vector<RGBQUAD>* table, int bits) {
  std::vector<Argb> colors(std::size_t{1} << bits, 0xFF000000u);
  if (table) {
    std::size_t n = std::min(colors.size(), table->size());
    for (std::size_t i = 0; i < n; ++i) {
      const RGBQUAD& q = (*table)[i];
      colors[i] = fromBytes(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  }
  return colors;
}

// For 0x07E0 the shift is 5 and max is 63, so scale[63] is (16065 + 31) / 63 = 255 and scale[32]
// is 130. Channels wider than 12 bits keep an empty scale, and read() divides per pixel instead.
Channel::Channel(std::uint32_t channelMask) : mask(channelMask) {
  if (mask == 0) {
    // No bits: every pixel's value is 0, and 0 it stays.
    scale.assign(1, 0);
    return;
  }
  shift = std::countr_zero(mask);
  max = mask >> shift;
  // A table is cheaper than a division per pixel, but only while it stays small.
  if (max < 4096) {
    scale.resize(max + 1);
    for (std::uint32_t v = 0; v <= max; ++v) {
      scale[v] = scaleToByte(v, max);
    }
  }
}

// ---- Reading ----------------------------------------------------------------------------

RowReader::RowReader(const Layout& layout) : layout_(layout) {
  // Bgr24 and Bgrx32 need no preparation; indexed rows get a full 2^bits lookup.
  if (layout_.encoding == Encoding::Indexed) {
    lookup_ = indexColors(layout_.table, layout_.bits);
  } else if (layout_.encoding == Encoding::Fields) {
    for (std::size_t c = 0; c < 3; ++c) channels_[c] = Channel(layout_.masks[c]);
  }
}

// x0 is the first pixel in the row to read; the sink's index counts from 0 within the span. The
// same loops serve both sinks.
template <class Sink>
void RowReader::readInto(const std::uint8_t* row, int x0, int count, Sink sink) const {
  switch (layout_.encoding) {
    case Encoding::Indexed: {
      const Argb* lut = lookup_.data();
      // The 8-bit case reads bytes directly rather than going through indexAt's branches.
      if (layout_.bits == 8) {
        const std::uint8_t* p = row + x0;
        for (int i = 0; i < count; ++i) sink(i, lut[p[i]]);
      } else {
        for (int i = 0; i < count; ++i) sink(i, lut[indexAt(row, layout_.bits, x0 + i)]);
      }
      break;
    }
    case Encoding::Bgr24: {
      const std::uint8_t* p = row + static_cast<std::size_t>(x0) * 3;
      for (int i = 0; i < count; ++i, p += 3) sink(i, fromBytes(p[2], p[1], p[0]));
      break;
    }
    case Encoding::Bgrx32: {
      const std::uint8_t* p = row + static_cast<std::size_t>(x0) * 4;
      // load32 gives 0xXXRRGGBB; the OR replaces the unused fourth byte with alpha 255.
      for (int i = 0; i < count; ++i, p += 4) sink(i, load32(p) | 0xFF000000u);
      break;
    }
    case Encoding::Fields: {
      const Channel& r = channels_[0];
      const Channel& g = channels_[1];
      const Channel& b = channels_[2];
      if (layout_.bits == 16) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x0) * 2;
        for (int i = 0; i < count; ++i, p += 2) {
          std::uint32_t v = load16(p);
          sink(i, fromBytes(r.read(v), g.read(v), b.read(v)));
        }
      } else {
        const std::uint8_t* p = row + static_cast<std::size_t>(x0) * 4;
        for (int i = 0; i < count; ++i, p += 4) {
          std::uint32_t v = load32(p);
          sink(i, fromBytes(r.read(v), g.read(v), b.read(v)));
        }
      }
      break;
    }
  }
}

void RowReader::read(const std::uint8_t* row, int x0, int count, Argb* out) const {
  readInto(row, x0, count, ArgbSink{out});
}

// The three words of a group cover bytes B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3. Shifting and
// OR-ing them rebuilds each pixel, and the 0xFF000000 overwrites the stray byte of the next pixel
// in the top position. Each group reads only its own 12 bytes; the tail loop handles count % 4
// pixels.
void RowReader::readBgra(const std::uint8_t* row, int x0, int count, std::uint8_t* out) const {
  if (layout_.encoding == Encoding::Bgr24) {
    // Four pixels are exactly three 32-bit words, so whole groups move with three loads
    // and four stores instead of twelve byte loads.
    const std::uint8_t* p = row + static_cast<std::size_t>(x0) * 3;
    int groups = count / 4;
    for (int g = 0; g < groups; ++g, p += 12, out += 16) {
      std::uint32_t w0 = load32(p), w1 = load32(p + 4), w2 = load32(p + 8);
      store32(out, w0 | 0xFF000000u);
      store32(out + 4, (w0 >> 24) | (w1 << 8) | 0xFF000000u);
      store32(out + 8, (w1 >> 16) | (w2 << 16) | 0xFF000000u);
      store32(out + 12, (w2 >> 8) | 0xFF000000u);
    }
    for (int i = groups * 4; i < count; ++i, p += 3, out += 4) {
      store32(out, fromBytes(p[2], p[1], p[0]));
    }
    return;
  }
  readInto(row, x0, count, BgraSink{out});
}

// ---- Writing ----------------------------------------------------------------------------

RowWriter::RowWriter(const Layout& layout) : layout_(layout) {
  // Only real table entries, capped at 2^bits, become candidates, so the black padding from
  // indexColors can never be chosen. A null table leaves the palette empty. The zeroed keys mark
  // every cache slot as empty.
  if (layout_.encoding == Encoding::Indexed) {
    std::size_t n =
        layout_.table ? std::min(layout_.table->size(), std::size_t{1} << layout_.bits) : 0;
    std::vector<Argb> colors = indexColors(layout_.table, layout_.bits);
    colors.resize(n);
    entries_ = UnpackedPalette(colors);
    cacheKeys_.assign(kCacheSize, 0);
    cacheIndexes_.assign(kCacheSize, 0);
  } else if (layout_.encoding == Encoding::Fields) {
    // Precomputes each channel's value for every input byte, already shifted into place, rounded
    // to the nearest level. For a 5-bit channel (max 31), 255 maps to 8032 / 255 = 31 and 128 maps
    // to 16. A zero mask gives max 0, so every entry is 0.
    for (std::size_t c = 0; c < 3; ++c) {
      Channel channel(layout_.masks[c]);
      for (std::uint32_t v = 0; v < 256; ++v) {
        auto scaled = static_cast<std::uint32_t>((std::uint64_t{v} * channel.max + 127) / 255);
        fieldValues_[c][v] = scaled << channel.shift;
      }
    }
  }
}

std::uint8_t RowWriter::nearestIndex(Argb color) {
  std::uint32_t rgb = color & 0x00FFFFFFu;
  // The key carries a bit that no colour has, so an empty slot never matches.
  std::uint32_t key = rgb | 0x01000000u;
  // The multiply spreads the colour over the 32-bit product, and the top 10 bits choose one of
  // 1024 slots. Each slot holds one colour, and a colliding colour simply replaces it.
  std::size_t slot = ((rgb * 2654435761u) >> 22) & (kCacheSize - 1);
  if (cacheKeys_[slot] == key) return cacheIndexes_[slot];

  // Tables hold at most 256 entries, so the position fits the index byte.
  const auto best = static_cast<std::uint8_t>(entries_.nearest(color));
  cacheKeys_[slot] = key;
  cacheIndexes_[slot] = best;
  return best;
}

// Every encoding drops the alpha byte of the input colours.
void RowWriter::write(std::uint8_t* row, int x0, int count, const Argb* in) {
  switch (layout_.encoding) {
    case Encoding::Indexed:
      for (int i = 0; i < count; ++i) setIndexAt(row, layout_.bits, x0 + i, nearestIndex(in[i]));
      break;
    case Encoding::Bgr24: {
      std::uint8_t* p = row + static_cast<std::size_t>(x0) * 3;
      for (int i = 0; i < count; ++i, p += 3) {
        p[0] = static_cast<std::uint8_t>(in[i]);
        p[1] = static_cast<std::uint8_t>(in[i] >> 8);
        p[2] = static_cast<std::uint8_t>(in[i] >> 16);
      }
      break;
    }
    case Encoding::Bgrx32: {
      // The fourth byte carries no colour; 255 there keeps the pixel opaque for every reader.
      std::uint8_t* p = row + static_cast<std::size_t>(x0) * 4;
      for (int i = 0; i < count; ++i, p += 4) store32(p, in[i] | 0xFF000000u);
      break;
    }
    case Encoding::Fields: {
      const auto& fr = fieldValues_[0];
      const auto& fg = fieldValues_[1];
      const auto& fb = fieldValues_[2];
      if (layout_.bits == 16) {
        std::uint8_t* p = row + static_cast<std::size_t>(x0) * 2;
        for (int i = 0; i < count; ++i, p += 2) {
          Argb c = in[i];
          // Each channel's byte selects its precomputed field value; OR-ing the three builds the
          // pixel, which is stored low byte first.
          std::uint32_t v = fr[(c >> 16) & 0xFF] | fg[(c >> 8) & 0xFF] | fb[c & 0xFF];
          p[0] = static_cast<std::uint8_t>(v);
          p[1] = static_cast<std::uint8_t>(v >> 8);
        }
      } else {
        std::uint8_t* p = row + static_cast<std::size_t>(x0) * 4;
        for (int i = 0; i < count; ++i, p += 4) {
          Argb c = in[i];
          store32(p, fr[(c >> 16) & 0xFF] | fg[(c >> 8) & 0xFF] | fb[c & 0xFF]);
        }
      }
      break;
    }
  }
}

// ---- Converting -------------------------------------------------------------------------

namespace {

// Bit-field layouts must share masks, and indexed layouts must give every index the same colour,
// so a table with trailing black entries matches a shorter one. Two Bgr24 layouts, or two Bgrx32
// layouts, always match.
bool sameLayout(const Layout& a, const Layout& b) {
  if (a.bits != b.bits || a.encoding != b.encoding) return false;
  if (a.encoding == Encoding::Fields) return a.masks == b.masks;
  if (a.encoding == Encoding::Indexed) {
    return indexColors(a.table, a.bits) == indexColors(b.table, b.bits);
  }
  return true;
}

}  // namespace

// Two 8-bit indexed layouts that match take Bytes, since 8 is at least 8 bits; only 1- and 4-bit
// indexes go one at a time. Bgrx32 to Bgrx32 sets alpha instead of copying it unchanged. The
// 1024-pixel buffer is allocated only for General.
RowConverter::RowConverter(const Layout& from, const Layout& to)
    : mode_(Mode::General), bits_(to.bits), reader_(from), writer_(to) {
  if (sameLayout(from, to)) {
    if (to.encoding == Encoding::Bgrx32) {
      mode_ = Mode::ForceAlpha;
    } else {
      mode_ = to.bits >= 8 ? Mode::Bytes : Mode::Indexes;
    }
  } else if (to.encoding == Encoding::Bgrx32) {
    mode_ = Mode::ToBgra;
  } else {
    buffer_.resize(1024);
  }
}

void RowConverter::convert(const std::uint8_t* source, int sx, std::uint8_t* target, int tx,
                           int count) {
  if (count <= 0) return;
  switch (mode_) {
    case Mode::Bytes: {
      // 8, 16, 24 and 32 bits give 1, 2, 3 and 4 bytes per pixel. memmove allows the source and
      // target spans to overlap.
      std::size_t bytes = static_cast<std::size_t>(bits_ / 8);
      std::memmove(target + static_cast<std::size_t>(tx) * bytes,
                   source + static_cast<std::size_t>(sx) * bytes,
                   static_cast<std::size_t>(count) * bytes);
      break;
    }
    case Mode::Indexes:
      // Packed indexes go one at a time because sx and tx may sit at different bit positions
      // within their bytes.
      for (int i = 0; i < count; ++i)
        setIndexAt(target, bits_, tx + i, indexAt(source, bits_, sx + i));
      break;
    case Mode::ForceAlpha: {
      const std::uint8_t* s = source + static_cast<std::size_t>(sx) * 4;
      std::uint8_t* t = target + static_cast<std::size_t>(tx) * 4;
      for (int i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, s + static_cast<std::size_t>(i) * 4, 4);
        // The fourth byte is the last in memory whatever the byte order of the machine.
        v |= std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
        std::memcpy(t + static_cast<std::size_t>(i) * 4, &v, 4);
      }
      break;
    }
    case Mode::ToBgra:
      reader_.readBgra(source, sx, count, target + static_cast<std::size_t>(tx) * 4);
      break;
    case Mode::General:
      // Converts in chunks no larger than the buffer; a count of 2500 runs as 1024, 1024 and 452.
      for (int done = 0; done < count;) {
        int n = std::min(count - done, static_cast<int>(buffer_.size()));
        reader_.read(source, sx + done, n, buffer_.data());
        writer_.write(target, tx + done, n, buffer_.data());
        done += n;
      }
      break;
  }
}

}  // namespace tarvello::pixels
