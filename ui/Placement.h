// Where the program's windows come up.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

namespace tarvello {

// The top-left corner that centres a window of outer size `outer` on `area`: halves
// truncate toward zero and a negative coordinate becomes 0.
QPoint centredIn(const QRect& area, const QSize& outer);

// The frame the window system reports around `window` now: none before the window is
// first shown, and none under a window manager until it has put its frame on.
QMargins reportedFrame(const QWidget& window);

// Moves `window`, frame included, to the centre of `area`.
void centreWindow(QWidget& window, const QRect& area);

// Centres a window, frame included, when it is first shown, and again until the window
// is seen in that place with its frame on: a window manager puts its frame on only after
// the window is up, and may take the place asked for as the bare window's, leaving the
// framed one too high. Once seen in its place, the window is left where people put it.
class FrameCentring : public QObject {
 public:
  using Area = std::function<QRect()>;
  using Frame = std::function<QMargins(const QWidget&)>;

  // Watches `window`, whose centre goes to the middle of what `area` gives at the time;
  // `frame` reports the window's frame (the window system's report, unless a test
  // stands in for it).
  FrameCentring(QWidget& window, Area area, Frame frame = reportedFrame);

  // Centres the window now, with the frame reported now; call it as the window is first
  // shown.
  void centre();
  // Whether the window has yet to be seen centred with its frame on.
  bool placing() const { return placing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The place of the window's frame that centres it, with `frame` around it.
  QPoint target(const QMargins& frame) const;
  void check();

  // Moves a window manager may undo before the window is left alone.
  static constexpr int kMaxCorrections = 3;

  QPointer<QWidget> window_;
  Area area_;
  Frame frame_;
  bool placing_ = false;
  int corrections_ = 0;
};

}  // namespace tarvello
