// The small controls both windows are built of: picture boxes, clickable labels, the
// status bar with its one panel, the toolbar band and the glyph list.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QStatusBar>
#include <QWidget>
#include <functional>
#include <vector>

#include "conversion/Picture.h"

namespace tarvello {

// A picture box: draws its face at its own size in device pixels from the box's top-left
// corner, clipped to the box, never scaled; where it has no face the window beneath shows.
// The face is built once per picture and device pixel ratio and kept for every repaint.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // Shows a copy of `picture` (sharing its image) over the box's background. The face is
  // rebuilt, here and now, only when `picture` holds another image than the one shown.
  void setPicture(const Picture& picture);
  // Shows what `maker` makes; it runs the first time the box is painted. A failure then
  // goes to the error message box once, and the box stays empty.
  void setFaceMaker(std::function<QImage()> maker);

  // The face as it is drawn now (null while there is none or it is not made yet).
  const QImage& face() const { return face_; }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The preview of `picture` for `ratio` device pixels per pixel of the box.
  QImage buildFace(Picture& picture, qreal ratio);

  Picture picture_;
  const void* shownImage_ = nullptr;
  const void* shownPicture_ = nullptr;
  std::function<QImage()> maker_;
  QImage face_;
};

// A label that sizes itself to its text, lets what lies beneath show around the letters
// and reports clicks.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);
  // Sets the text and fits the label to it.
  void setCaption(const QString& text);

 Q_SIGNALS:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A status bar of one sunken panel spanning the whole bar, without a size grip. With
// automatic hint display on, the application hint is written into the panel.
class TStatusBar : public QStatusBar {
  Q_OBJECT
  Q_PROPERTY(bool autoHint READ autoHint WRITE setAutoHint)

 public:
  explicit TStatusBar(QWidget* parent = nullptr);
  // Whether the application hint goes into the panel.
  bool autoHint() const { return autoHint_; }
  void setAutoHint(bool on) { autoHint_ = on; }
  // The text of the one panel.
  QString panelText() const;
  void setPanelText(const QString& text);

 private:
  QLabel* panel_;
  bool autoHint_ = true;
};

// The toolbar band: the button face with an etched edge at its top and bottom; the
// buttons are its children at fixed places.
class TToolBar : public QFrame {
  Q_OBJECT

 public:
  explicit TToolBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The command glyphs by index: 0 Open, 1 About, 2 Exit, 3 Convert.
class TGlyphList : public QObject {
  Q_OBJECT

 public:
  explicit TGlyphList(QObject* parent = nullptr);
  int Count() const { return static_cast<int>(glyphs_.size()); }
  // The glyph at `index`; a null icon for an index outside the list.
  QIcon glyph(int index) const;

 private:
  std::vector<QIcon> glyphs_;
};

}  // namespace tarvello
