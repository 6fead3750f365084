#include <algorithm>
#include <optional>

#include "graphics/Gdi.h"
#include "graphics/PixelLayout.h"
#include "graphics/Storage.h"

namespace tarvello {

std::unique_ptr<IconPicture> IconPicture::clone() const {
  auto copy = std::make_unique<IconPicture>();
  if (color) copy->color = color->clone();
  if (mask) copy->mask = mask->clone();
  copy->alpha = alpha;
  return copy;
}

// Returns null when the pictures cannot form an icon: no mask, a colour image of another
// size, or opacity bytes that are not one per pixel.
std::unique_ptr<IconPicture> CreateIcon(std::unique_ptr<Surface> color,
                                        std::unique_ptr<Surface> mask,
                                        std::vector<std::uint8_t> alpha) {
  if (!mask) return nullptr;
  if (color && (color->width() != mask->width() || color->height() != mask->height())) {
    return nullptr;
  }
  if (!alpha.empty() && alpha.size() != static_cast<std::size_t>(mask->width()) *
                                            static_cast<std::size_t>(mask->height())) {
    return nullptr;
  }
  auto icon = std::make_unique<IconPicture>();
  icon->color = std::move(color);
  icon->mask = std::move(mask);
  icon->alpha = std::move(alpha);
  return icon;
}

namespace {

constexpr int kAppIconSize = 32;

// A small window: a black frame, a navy title bar with three silver buttons, a white
// client area holding a teal picture, and a two-pixel transparent margin around it.
std::unique_ptr<IconPicture> drawApplicationIcon() {
  BITMAPINFO colorInfo;
  colorInfo.bmiHeader.biWidth = kAppIconSize;
  colorInfo.bmiHeader.biHeight = kAppIconSize;
  colorInfo.bmiHeader.biBitCount = 32;
  auto color = makeStorage(SurfaceKind::Device, colorInfo);

  BITMAPINFO maskInfo;
  maskInfo.bmiHeader.biWidth = kAppIconSize;
  maskInfo.bmiHeader.biHeight = kAppIconSize;
  maskInfo.bmiHeader.biBitCount = 1;
  maskInfo.bmiColors = displayColorTable(1);
  auto mask = makeStorage(SurfaceKind::Monochrome, maskInfo);

  constexpr int kLeft = 2, kTop = 3, kRight = 29, kBottom = 28;
  constexpr Argb kBlack = makeArgb(0, 0, 0), kWhite = makeArgb(255, 255, 255);
  constexpr Argb kNavy = makeArgb(0, 0, 128), kSilver = makeArgb(192, 192, 192);
  constexpr Argb kTeal = makeArgb(0, 128, 128);

  std::vector<Argb> colors(kAppIconSize);
  std::vector<Argb> maskRow(kAppIconSize);
  for (int y = 0; y < kAppIconSize; ++y) {
    for (int x = 0; x < kAppIconSize; ++x) {
      bool inside = x >= kLeft && x <= kRight && y >= kTop && y <= kBottom;
      // Transparent pixels are black in the colour image, so the background shows unchanged.
      Argb c = kBlack;
      if (inside) {
        bool frame = x == kLeft || x == kRight || y == kTop || y == kBottom;
        bool titleBar = y > kTop && y <= kTop + 5;
        bool button = titleBar && y >= kTop + 2 && y <= kTop + 4 && x >= kRight - 12 &&
                      x < kRight - 1 && (kRight - 1 - x) % 4 != 0;
        bool picture = y >= kTop + 9 && y <= kBottom - 4 && x >= kLeft + 4 && x <= kRight - 4;
        if (frame)
          c = kBlack;
        else if (button)
          c = kSilver;
        else if (titleBar)
          c = kNavy;
        else if (picture)
          c = kTeal;
        else
          c = kWhite;
      }
      colors[static_cast<std::size_t>(x)] = c;
      maskRow[static_cast<std::size_t>(x)] = inside ? kBlack : kWhite;
    }
    writeRow(*color, y, colors.data());
    writeRow(*mask, y, maskRow.data());
  }
  return CreateIcon(std::move(color), std::move(mask));
}

// Whether the mask marks pixel x of a row as transparent. Masks are monochrome; a mask of
// another layout counts its light pixels as set.
class MaskReader {
 public:
  explicit MaskReader(const Surface* mask) : mask_(mask) {
    if (mask_ && mask_->bitsPerPixel() != 1) reader_.emplace(pixels::Layout::of(*mask_));
  }
  void readRow(int y, std::vector<std::uint8_t>& out) {
    if (!mask_) {
      std::fill(out.begin(), out.end(), 0);
      return;
    }
    const std::uint8_t* row = mask_->scanLine(y);
    if (!reader_) {
      for (int x = 0; x < mask_->width(); ++x)
        out[static_cast<std::size_t>(x)] = pixels::indexAt(row, 1, x);
      return;
    }
    std::vector<Argb> colors(static_cast<std::size_t>(mask_->width()));
    reader_->read(row, 0, mask_->width(), colors.data());
    for (std::size_t x = 0; x < colors.size(); ++x) {
      Argb c = colors[x];
      int sum = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
      out[x] = sum >= 384 ? 1 : 0;
    }
  }

 private:
  const Surface* mask_;
  std::optional<pixels::RowReader> reader_;
};

// Whether the mask bits of pixels [from, to) of a 1-bit row are all clear.
bool maskSpanClear(const std::uint8_t* row, int from, int to) {
  for (int x = from; x < to;) {
    if ((x & 7) == 0 && to - x >= 8) {
      if (row[x >> 3] != 0) return false;
      x += 8;
    } else {
      if (pixels::indexAt(row, 1, x) != 0) return false;
      ++x;
    }
  }
  return true;
}

std::uint8_t blendChannel(Argb color, Argb background, int shift, std::uint32_t a) {
  std::uint32_t c = (color >> shift) & 0xFF;
  std::uint32_t b = (background >> shift) & 0xFF;
  return static_cast<std::uint8_t>((c * a + b * (255 - a) + 127) / 255);
}

}  // namespace

// Every id names the one stock picture this program has, the application icon.
const IconPicture& LoadIconA(int /*id*/) {
  static const std::unique_ptr<IconPicture> icon = drawApplicationIcon();
  return *icon;
}

// A width and height other than 0 draw the icon scaled to them, nearest pixel. DI_MASK
// alone leaves the background where the mask is set and black elsewhere; DI_IMAGE alone
// copies the colours; DI_NORMAL does both, which is the masked drawing described above.
void DrawIconEx(Surface& target, int x, int y, const IconPicture& icon, int width, int height,
                std::uint32_t flags) {
  constexpr std::uint32_t kDiMask = 1;
  constexpr std::uint32_t kDiImage = 2;
  int iconWidth = icon.width();
  int iconHeight = icon.height();
  if (iconWidth <= 0 || iconHeight <= 0 || (flags & DI_NORMAL) == 0) return;
  if (width <= 0) width = iconWidth;
  if (height <= 0) height = iconHeight;

  int left = std::max(0, x);
  int right = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + width, target.width()));
  int top = std::max(0, y);
  int bottom = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + height, target.height()));
  if (left >= right || top >= bottom) return;

  std::optional<pixels::RowReader> colorReader;
  if (icon.color) colorReader.emplace(pixels::Layout::of(*icon.color));
  MaskReader maskReader(icon.mask.get());
  pixels::Layout targetLayout = pixels::Layout::of(target);
  pixels::RowReader targetReader(targetLayout);
  pixels::RowWriter targetWriter(targetLayout);

  auto iconColumns = static_cast<std::size_t>(iconWidth);
  std::vector<Argb> colors(iconColumns, makeArgb(0, 0, 0));
  std::vector<std::uint8_t> maskBits(iconColumns, 0);
  std::vector<Argb> line(static_cast<std::size_t>(right - left));
  bool useAlpha = !icon.alpha.empty();
  bool drawMask = (flags & kDiMask) != 0;
  bool drawImage = (flags & kDiImage) != 0;

  // An opaque row of an icon drawn at its own size is a plain copy of its colours; most
  // pictures (every bitmap that goes through the image list) are all such rows.
  bool plainRows = !useAlpha && drawMask && drawImage && icon.color && icon.mask &&
                   icon.mask->bitsPerPixel() == 1 && width == iconWidth && height == iconHeight;
  std::optional<pixels::RowConverter> copier;
  if (plainRows) copier.emplace(pixels::Layout::of(*icon.color), targetLayout);

  int loadedRow = -1;
  for (int ty = top; ty < bottom; ++ty) {
    auto iy = static_cast<int>((std::int64_t{ty} - y) * iconHeight / height);
    if (plainRows && maskSpanClear(icon.mask->scanLine(iy), left - x, right - x)) {
      copier->convert(icon.color->scanLine(iy), left - x, target.scanLine(ty), left, right - left);
      continue;
    }
    if (iy != loadedRow) {
      if (colorReader) colorReader->read(icon.color->scanLine(iy), 0, iconWidth, colors.data());
      maskReader.readRow(iy, maskBits);
      loadedRow = iy;
    }
    std::uint8_t* row = target.scanLine(ty);
    targetReader.read(row, left, right - left, line.data());
    for (int tx = left; tx < right; ++tx) {
      auto ix = static_cast<std::size_t>((std::int64_t{tx} - x) * iconWidth / width);
      Argb& out = line[static_cast<std::size_t>(tx - left)];
      Argb c = colors[ix];
      if (useAlpha && drawImage) {
        std::uint32_t a = icon.alpha[static_cast<std::size_t>(iy) * iconColumns + ix];
        out = makeArgb(blendChannel(c, out, 16, a), blendChannel(c, out, 8, a),
                       blendChannel(c, out, 0, a));
        continue;
      }
      Argb background = out;
      if (drawMask && !maskBits[ix]) background = makeArgb(0, 0, 0);
      out = drawImage ? ((background ^ c) | 0xFF000000u) : background;
      if (!drawMask) out = c;
    }
    targetWriter.write(row, left, right - left, line.data());
  }
}

}  // namespace tarvello
