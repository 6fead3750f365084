#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/Contract.h"
#include "codecs/bmp/PixelLayout.h"
#include "graphics/Gdi.h"
#include "graphics/SharedRows.h"
#include "graphics/Storage.h"
#include "image/Blend.h"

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
    if (mask_ && mask_->bitsPerPixel() != 1) reader_.emplace(surfaceLayout(*mask_));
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

// What drawing an icon covers and how, worked out before a pixel is touched.
struct IconDrawing {
  int x = 0;  // where the icon's top-left corner lands
  int y = 0;
  int iconWidth = 0;  // its own size, which is the size it is drawn at
  int iconHeight = 0;
  int left = 0;  // the columns [left, right) and rows [top, bottom) of the target it covers
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool blend = false;  // the opacity bytes, not the mask, decide each pixel
  // An opaque row is a plain copy of its colours; most pictures (every bitmap that goes
  // through the image list) are all such rows.
  bool plainRows = false;

  // The icon's row under row ty of the target, and its column under column tx.
  int iconRow(int ty) const { return static_cast<int>(std::int64_t{ty} - y); }
  std::size_t iconColumn(int tx) const { return static_cast<std::size_t>(std::int64_t{tx} - x); }
};

// Nothing when the icon is empty or falls wholly outside the target.
std::optional<IconDrawing> planDrawing(const Surface& target, int x, int y, const IconPicture& icon,
                                       int width, int height, std::uint32_t flags) {
  // The program draws every icon at its own size through its mask; scaling it, or
  // drawing the mask or the colours alone, is nothing it asks for.
  expects(width == 0 && height == 0, "DrawIconEx draws an icon at its own size only");
  expects(flags == DI_NORMAL, "DrawIconEx draws the mask and the image together only");
  IconDrawing plan;
  plan.iconWidth = icon.width();
  plan.iconHeight = icon.height();
  if (plan.iconWidth <= 0 || plan.iconHeight <= 0) return std::nullopt;
  plan.x = x;
  plan.y = y;
  plan.left = std::max(0, x);
  plan.right =
      static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + plan.iconWidth, target.width()));
  plan.top = std::max(0, y);
  plan.bottom =
      static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + plan.iconHeight, target.height()));
  if (plan.left >= plan.right || plan.top >= plan.bottom) return std::nullopt;
  plan.blend = !icon.alpha.empty();
  plan.plainRows = icon.alpha.empty() && icon.color && icon.mask && icon.mask->bitsPerPixel() == 1;
  return plan;
}

// One drawn pixel over what the target holds: blended by the icon's opacity, else the
// mask's rule (a clear bit replaces the background, a set one XORs it with the colour).
Argb drawnPixel(const IconDrawing& plan, Argb color, bool maskSet, std::uint32_t alpha,
                Argb background) {
  if (plan.blend) {
    return blendOver(color, background, alpha) | 0xFF000000u;
  }
  if (!maskSet) background = makeArgb(0, 0, 0);
  return (background ^ color) | 0xFF000000u;
}

// Draws a planned icon a target row at a time. The icon's pictures are only read, through
// their const rows, so rows they share stay shared.
class IconPainter {
 public:
  IconPainter(const Surface& target, const IconPicture& icon, const IconDrawing& plan)
      : color_(icon.color.get()),
        mask_(icon.mask.get()),
        alpha_(icon.alpha),
        plan_(plan),
        maskReader_(mask_),
        targetReader_(surfaceLayout(target)),
        targetWriter_(surfaceLayout(target)),
        colors_(static_cast<std::size_t>(plan.iconWidth), makeArgb(0, 0, 0)),
        maskBits_(static_cast<std::size_t>(plan.iconWidth), 0),
        line_(static_cast<std::size_t>(plan.right - plan.left)) {
    if (color_) colorReader_.emplace(surfaceLayout(*color_));
    if (plan.plainRows) copier_.emplace(surfaceLayout(*color_), surfaceLayout(target));
  }

  // Draws target row ty, whose current content `row` holds.
  void paintRow(int ty, std::uint8_t* row) {
    const int iy = plan_.iconRow(ty);
    if (plan_.plainRows && copyPlainRow(iy, row)) return;
    loadIconRow(iy);
    targetReader_.read(row, plan_.left, plan_.right - plan_.left, line_.data());
    for (int tx = plan_.left; tx < plan_.right; ++tx) {
      const std::size_t ix = plan_.iconColumn(tx);
      const std::uint32_t alpha =
          plan_.blend ? alpha_[static_cast<std::size_t>(iy) * colors_.size() + ix] : 0;
      Argb& out = line_[static_cast<std::size_t>(tx - plan_.left)];
      out = drawnPixel(plan_, colors_[ix], maskBits_[ix] != 0, alpha, out);
    }
    targetWriter_.write(row, plan_.left, plan_.right - plan_.left, line_.data());
  }

 private:
  // A row whose mask is clear across the drawn span is its colours converted straight in.
  bool copyPlainRow(int iy, std::uint8_t* row) {
    const int from = plan_.left - plan_.x;
    if (!maskSpanClear(mask_->scanLine(iy), from, plan_.right - plan_.x)) return false;
    copier_->convert(color_->scanLine(iy), from, row, plan_.left, plan_.right - plan_.left);
    return true;
  }

  void loadIconRow(int iy) {
    if (colorReader_) colorReader_->read(color_->scanLine(iy), 0, plan_.iconWidth, colors_.data());
    maskReader_.readRow(iy, maskBits_);
  }

  const Surface* color_;
  const Surface* mask_;
  const std::vector<std::uint8_t>& alpha_;
  const IconDrawing& plan_;
  std::optional<pixels::RowReader> colorReader_;
  MaskReader maskReader_;
  pixels::RowReader targetReader_;
  pixels::RowWriter targetWriter_;
  std::optional<pixels::RowConverter> copier_;
  std::vector<Argb> colors_;  // the loaded icon row, as colours
  std::vector<std::uint8_t> maskBits_;
  std::vector<Argb> line_;  // the drawn span of the target row
};

}  // namespace

// Every id names the one stock picture this program has, the application icon.
const IconPicture& LoadIconA(int /*id*/) {
  static const std::unique_ptr<IconPicture> icon = drawApplicationIcon();
  return *icon;
}

void DrawIconEx(Surface& target, int x, int y, const IconPicture& icon, int width, int height,
                std::uint32_t flags) {
  const std::optional<IconDrawing> plan = planDrawing(target, x, y, icon, width, height, flags);
  if (!plan) return;
  // A large icon is drawn a band of rows on each core; each row is drawn from itself alone.
  // An icon drawn onto its own colour picture reads rows other bands write: one band then,
  // and no row shared.
  const bool ownPicture = &target == icon.color.get() || &target == icon.mask.get();
  const bool byRows = !ownPicture;
  // Opacity is kept per pixel, not in shared rows: a row's opacity is known alike only when
  // it is the same as the row above it, and such runs of rows are numbered alike, so a
  // picture of one colour and one opacity is still drawn once for all its rows.
  std::vector<int> opacityRuns;
  if (byRows && plan->blend) {
    const auto rowLength = static_cast<std::ptrdiff_t>(plan->iconWidth);
    opacityRuns.resize(static_cast<std::size_t>(plan->iconHeight));
    for (std::size_t iy = 1; iy < opacityRuns.size(); ++iy) {
      const auto row = icon.alpha.begin() + static_cast<std::ptrdiff_t>(iy) * rowLength;
      const bool alike = std::equal(row, row + rowLength, row - rowLength);
      opacityRuns[iy] = alike ? opacityRuns[iy - 1] : static_cast<int>(iy);
    }
  }
  drawRows(
      target, plan->top, plan->bottom, ownPicture ? 0 : plan->right - plan->left,
      [&](int ty) -> std::optional<SourcePatterns> {
        if (!byRows) return std::nullopt;
        const int iy = plan->iconRow(ty);
        const int color = icon.color ? icon.color->sharedRow(iy) : -1;
        const int mask = icon.mask ? icon.mask->sharedRow(iy) : -1;
        if ((icon.color && color < 0) || (icon.mask && mask < 0)) return std::nullopt;
        return SourcePatterns{color, mask,
                              plan->blend ? opacityRuns[static_cast<std::size_t>(iy)] : -1};
      },
      [&] {
        auto painter = std::make_shared<IconPainter>(target, icon, *plan);
        return RowPainter([painter](int ty, std::uint8_t* row) { painter->paintRow(ty, row); });
      });
}

}  // namespace tarvello
