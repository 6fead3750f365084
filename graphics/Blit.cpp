#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "base/Contract.h"
#include "base/Limits.h"
#include "codecs/bmp/PixelLayout.h"
#include "graphics/Gdi.h"
#include "graphics/SharedRows.h"
#include "image/Sampling.h"

namespace tarvello {

namespace {

// A rectangle clipped to [0, limit) on each axis of a surface, moving the matching
// corner of the other surface by the same amount.
struct Span {
  int target;
  int source;
  int length;
};

// Cuts a span so that it starts inside both surfaces and ends inside both.
Span clip(int target, int source, int length, int targetLimit, int sourceLimit) {
  std::int64_t t = target;
  std::int64_t s = source;
  std::int64_t n = length;
  std::int64_t skip = std::max<std::int64_t>({0, -t, -s});
  t += skip;
  s += skip;
  n -= skip;
  n = std::min({n, targetLimit - t, sourceLimit - s});
  if (n <= 0) return {0, 0, 0};
  return {static_cast<int>(t), static_cast<int>(s), static_cast<int>(n)};
}

// Moves pixel `from` of one row to pixel `to` of another, both in the same layout.
void copyPixel(const std::uint8_t* source, int from, std::uint8_t* target, int to, int bits) {
  if (bits < 8) {
    pixels::setIndexAt(target, bits, to, pixels::indexAt(source, bits, from));
    return;
  }
  auto bytes = static_cast<std::size_t>(bits / 8);
  std::memcpy(target + static_cast<std::size_t>(to) * bytes,
              source + static_cast<std::size_t>(from) * bytes, bytes);
}

}  // namespace

void PatBlt(Surface& target, int x, int y, int width, int height, std::uint32_t rop) {
  expects(rop == WHITENESS, "PatBlt fills white only");
  expects(width >= 0 && height >= 0, "PatBlt of a negative size");
  Span across = clip(x, x, width, target.width(), target.width());
  Span down = clip(y, y, height, target.height(), target.height());
  if (across.length == 0 || down.length == 0) return;
  const pixels::Layout layout = surfaceLayout(target);
  // Rows alike before the fill are alike after it: a shared row is filled once.
  const auto noSources = [](int) {
    return std::optional<SourcePatterns>(SourcePatterns{-1, -1, -1});
  };
  if (layout.encoding != pixels::Encoding::Indexed) {
    // Every bit set is white in each direct layout, whatever its masks.
    const auto bytes = static_cast<std::size_t>(layout.bits / 8);
    drawRows(target, down.target, down.target + down.length, across.length, noSources, [&] {
      return RowPainter([&, bytes](int, std::uint8_t* line) {
        std::memset(line + static_cast<std::size_t>(across.target) * bytes, 0xFF,
                    static_cast<std::size_t>(across.length) * bytes);
      });
    });
    return;
  }
  pixels::RowWriter writer(layout);
  const std::uint8_t white = writer.nearestIndex(0xFFFFFFFFu);
  drawRows(target, down.target, down.target + down.length, 0, noSources, [&] {
    return RowPainter([&, white](int, std::uint8_t* line) {
      for (int i = 0; i < across.length; ++i)
        pixels::setIndexAt(line, layout.bits, across.target + i, white);
    });
  });
}

void BitBlt(Surface& target, int x, int y, int width, int height, const Surface& source, int sx,
            int sy, std::uint32_t rop) {
  expects(rop == SRCCOPY, "BitBlt copies only");
  expects(width >= 0 && height >= 0, "BitBlt of a negative size");
  Span across = clip(x, sx, width, target.width(), source.width());
  Span down = clip(y, sy, height, target.height(), source.height());
  if (across.length == 0 || down.length == 0) return;
  // A row shared in the source copies once for every target row that shares a pattern
  // too. A copy within one surface reads rows the copy may already have written: it
  // shares nothing and goes in one band.
  const bool self = &target == &source;
  const int shift = down.source - down.target;
  drawRows(
      target, down.target, down.target + down.length, self ? 0 : across.length,
      [&](int row) -> std::optional<SourcePatterns> {
        const int from = self ? -1 : source.sharedRow(row + shift);
        if (from < 0) return std::nullopt;
        return SourcePatterns{from, -1, -1};
      },
      [&] {
        auto converter =
            std::make_shared<pixels::RowConverter>(surfaceLayout(source), surfaceLayout(target));
        return RowPainter([&, converter](int row, std::uint8_t* line) {
          converter->convert(source.scanLine(row + shift), across.source, line, across.target,
                             across.length);
        });
      });
}

void StretchBlt(Surface& target, int x, int y, int width, int height, const Surface& source, int sx,
                int sy, int sourceWidth, int sourceHeight, std::uint32_t rop) {
  expects(rop == SRCCOPY, "StretchBlt copies only");
  expects(width >= 0 && height >= 0 && sourceWidth >= 0 && sourceHeight >= 0,
          "StretchBlt of a negative size");
  // An empty rectangle at either end draws nothing.
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return;
  if (width == sourceWidth && height == sourceHeight) {
    BitBlt(target, x, y, width, height, source, sx, sy, rop);
    return;
  }
  // Each source row is first converted whole into the target's layout, then its pixels
  // are picked out; the conversion keeps every rule of BitBlt, index copies included.
  pixels::Layout targetLayout = surfaceLayout(target);
  pixels::RowConverter converter(surfaceLayout(source), targetLayout);
  std::vector<std::uint8_t> converted(
      static_cast<std::size_t>(limits::rowStride(source.width(), targetLayout.bits)));

  // Target column i samples source column sx + i * sourceWidth / width.
  std::vector<int> columns;
  std::vector<int> targetColumns;
  for (int i = 0; i < width; ++i) {
    std::int64_t tx = std::int64_t{x} + i;
    std::int64_t from = std::int64_t{sx} + nearestSource(i, sourceWidth, width);
    if (tx < 0 || tx >= target.width() || from < 0 || from >= source.width()) continue;
    targetColumns.push_back(static_cast<int>(tx));
    columns.push_back(static_cast<int>(from));
  }
  if (columns.empty()) return;

  int lastRow = -1;
  for (int j = 0; j < height; ++j) {
    std::int64_t ty = std::int64_t{y} + j;
    std::int64_t from = std::int64_t{sy} + nearestSource(j, sourceHeight, height);
    if (ty < 0 || ty >= target.height() || from < 0 || from >= source.height()) continue;
    if (from != lastRow) {
      converter.convert(source.scanLine(static_cast<int>(from)), 0, converted.data(), 0,
                        source.width());
      lastRow = static_cast<int>(from);
    }
    std::uint8_t* line = target.scanLine(static_cast<int>(ty));
    for (std::size_t k = 0; k < columns.size(); ++k) {
      copyPixel(converted.data(), columns[k], line, targetColumns[k], targetLayout.bits);
    }
  }
}

}  // namespace tarvello
