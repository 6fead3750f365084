#include "ui/Controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/Application.h"
#include "ui/Preview.h"

namespace tarvello {

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // Nothing of its own is painted where the face leaves the box uncovered.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

void TImage::setPicture(const Picture& picture) {
  Picture copy = picture;
  const void* image = nullptr;
  const void* pixels = nullptr;
  if (const TBitmap* bitmap = copy.bitmap()) {
    image = &bitmap->image();
    pixels = bitmap->surface();
  } else if (const TIcon* icon = copy.icon()) {
    image = &icon->image();
    pixels = icon->image().picture.get();
  }
  // The previous copy is still held, so its image cannot have been freed and its address
  // reused: the same address is the same picture.
  if (image == shownImage_ && pixels == shownPicture_ && !maker_) return;
  maker_ = nullptr;
  QImage face = buildFace(copy, devicePixelRatioF());
  picture_ = std::move(copy);
  face_ = std::move(face);
  shownImage_ = image;
  shownPicture_ = pixels;
  if (const TIcon* icon = picture_.icon()) shownPicture_ = icon->image().picture.get();
  update();
}

void TImage::setFaceMaker(std::function<QImage()> maker) {
  picture_.clear();
  shownImage_ = nullptr;
  shownPicture_ = nullptr;
  face_ = QImage();
  maker_ = std::move(maker);
  update();
}

QImage TImage::buildFace(Picture& picture, qreal ratio) {
  // A picture is shown at its own size in device pixels: at a ratio of 2 the box holds
  // twice as many of the picture's pixels across, none of them doubled.
  QImage face = renderPreview(picture, palette().color(QPalette::Window),
                              static_cast<int>(std::ceil(kPreviewSide * ratio)));
  face.setDevicePixelRatio(ratio);
  return face;
}

void TImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Device pixels per pixel of the box in this paint: the screen's ratio, or that of the
  // image a grab paints into.
  const qreal ratio = painter.deviceTransform().m11();
  if (maker_) {
    // Made once, on the first paint; a failure is reported after this paint and the box
    // stays empty rather than failing again on every repaint.
    auto maker = std::move(maker_);
    maker_ = nullptr;
    TApplication::instance().guardedLater([&] { face_ = maker(); });
  }
  if (face_.isNull()) return;
  if (face_.devicePixelRatio() != ratio) {
    if (picture_.empty()) {
      // A made face is the same pixels at any ratio, each drawn as one device pixel.
      face_.setDevicePixelRatio(ratio);
    } else {
      TApplication::instance().guardedLater([&] { face_ = buildFace(picture_, ratio); });
      if (face_.isNull()) return;
    }
  }
  painter.setClipRect(rect());
  painter.drawImage(QPoint(0, 0), face_);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
  }
  QWidget::mouseReleaseEvent(event);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setAutoFillBackground(false);
  setMargin(0);
}

void TLabel::setCaption(const QString& text) {
  setText(text);
  adjustSize();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

namespace {

// Draws the etched or sunken edges of a control in device pixels: each edge line is as
// many whole device pixels thick as fit in one of the control's pixels, and lies on the
// control's first or last device row or column. Drawn in the control's own pixels, an
// edge at a ratio of 1.25 falls between device rows and is lost, and at 2 it is drawn a
// device row short of the bottom.
class DeviceEdges {
 public:
  DeviceEdges(QPainter& painter, const QWidget& control) : painter_(painter) {
    const qreal ratio = painter.deviceTransform().m11();
    // Where the control's corner falls among device pixels: between two of them when the
    // control's place times the ratio is not whole.
    const QPointF corner = painter.deviceTransform().map(QPointF(0, 0));
    painter.scale(1 / ratio, 1 / ratio);
    // The device pixels the control covers are those whose centres lie within it.
    const auto firstCovered = [](qreal edge) { return std::floor(edge + 0.5); };
    left_ = firstCovered(corner.x()) - corner.x();
    top_ = firstCovered(corner.y()) - corner.y();
    right_ = firstCovered(corner.x() + control.width() * ratio) - corner.x();
    bottom_ = firstCovered(corner.y() + control.height() * ratio) - corner.y();
    thickness_ = std::max<qreal>(1, std::floor(ratio));
  }
  // A line across the control, `line` lines from its top (negative: from its bottom).
  void row(int line, const QColor& colour) {
    const qreal top = line >= 0 ? top_ + line * thickness_ : bottom_ + line * thickness_;
    painter_.fillRect(QRectF(left_, top, right_ - left_, thickness_), colour);
  }
  // A line down the control, `line` lines from its left (negative: from its right).
  void column(int line, const QColor& colour) {
    const qreal left = line >= 0 ? left_ + line * thickness_ : right_ + line * thickness_;
    painter_.fillRect(QRectF(left, top_, thickness_, bottom_ - top_), colour);
  }

 private:
  QPainter& painter_;
  // The control's device pixels, in device pixels from its corner.
  qreal left_;
  qreal top_;
  qreal right_;
  qreal bottom_;
  qreal thickness_;
};

// The status bar's one panel: its text inside a sunken edge.
class SunkenPanel : public QLabel {
 public:
  explicit SunkenPanel(QWidget* parent) : QLabel(parent) {
    // Room for the edge, which the panel draws itself.
    setContentsMargins(1, 1, 1, 1);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter painter(this);
    DeviceEdges edges(painter, *this);
    const QPalette& colours = palette();
    edges.row(0, colours.color(QPalette::Dark));
    edges.column(0, colours.color(QPalette::Dark));
    edges.row(-1, colours.color(QPalette::Light));
    edges.column(-1, colours.color(QPalette::Light));
  }
};

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), panel_(new SunkenPanel(this)) {
  setSizeGripEnabled(false);
  // The desktop's status-bar font, not the window's, which the bar would otherwise take:
  // every property of it set here, so none is inherited.
  QFont font = QApplication::font("QStatusBar");
  font.setResolveMask(QFont::AllPropertiesResolved);
  setFont(font);
  panel_->setObjectName(QStringLiteral("Panel0"));
  panel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel_->setIndent(2);
  panel_->setMinimumWidth(1);
  addWidget(panel_, 1);
}

QString TStatusBar::panelText() const { return panel_->text(); }

void TStatusBar::setPanelText(const QString& text) { panel_->setText(text); }

TToolBar::TToolBar(QWidget* parent) : QFrame(parent) {
  // Opaque: the band hides what the window draws beneath it.
  setAutoFillBackground(true);
}

void TToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DeviceEdges edges(painter, *this);
  const QPalette& colours = palette();
  edges.row(0, colours.color(QPalette::Dark));
  edges.row(1, colours.color(QPalette::Light));
  edges.row(-2, colours.color(QPalette::Dark));
  edges.row(-1, colours.color(QPalette::Light));
}

TGlyphList::TGlyphList(QObject* parent) : QObject(parent) {
  for (const char* name : {"open", "about", "exit", "convert"}) {
    // Each glyph has art of its own for screens of twice the density, where the icon
    // takes it instead of doubling every pixel of the small one.
    QIcon glyph(QStringLiteral(":/tarvello/glyphs/%1.xpm").arg(QLatin1String(name)));
    glyph.addFile(QStringLiteral(":/tarvello/glyphs/%1-32.xpm").arg(QLatin1String(name)));
    glyphs_.push_back(glyph);
  }
}

QIcon TGlyphList::glyph(int index) const {
  if (index < 0 || index >= Count()) return {};
  return glyphs_[static_cast<std::size_t>(index)];
}

}  // namespace tarvello
