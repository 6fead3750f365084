#include "ui/Controls.h"

#include <QMouseEvent>
#include <QPainter>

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
  QImage face = renderPreview(copy, palette().color(QPalette::Window));
  ++facesBuilt_;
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

void TImage::paintEvent(QPaintEvent*) {
  if (maker_) {
    // Made once, on the first paint; a failure is reported after this paint and the box
    // stays empty rather than failing again on every repaint.
    auto maker = std::move(maker_);
    maker_ = nullptr;
    TApplication::instance().guardedLater([&] {
      face_ = maker();
      ++facesBuilt_;
    });
  }
  if (face_.isNull()) return;
  QPainter painter(this);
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

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), panel_(new QLabel(this)) {
  setSizeGripEnabled(false);
  panel_->setObjectName(QStringLiteral("Panel0"));
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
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
  const QPalette& colours = palette();
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.setPen(colours.color(QPalette::Dark));
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, bottom - 1, right, bottom - 1);
  painter.setPen(colours.color(QPalette::Light));
  painter.drawLine(0, 1, right, 1);
  painter.drawLine(0, bottom, right, bottom);
}

TGlyphList::TGlyphList(QObject* parent) : QObject(parent) {
  for (const char* name : {":/tarvello/glyphs/open.xpm", ":/tarvello/glyphs/about.xpm",
                           ":/tarvello/glyphs/exit.xpm", ":/tarvello/glyphs/convert.xpm"}) {
    glyphs_.emplace_back(QString::fromLatin1(name));
  }
}

QIcon TGlyphList::glyph(int index) const {
  if (index < 0 || index >= Count()) return {};
  return glyphs_[static_cast<std::size_t>(index)];
}

}  // namespace tarvello
