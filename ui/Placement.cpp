/*
 * Places windows at the centre of an area, frame included. centredIn does the arithmetic, and
 * centreWindow applies it once with the frame reported now. FrameCentring repeats it: centre()
 * moves the window and starts watching both the window and its handle. Each later move, resize,
 * expose, show, activation or update request then checks the place again. The checks stop once the
 * window is seen there with a frame, or after kMaxCorrections moves.
 */
#include "ui/Placement.h"

#include <QEvent>
#include <QWindow>
#include <algorithm>

namespace tarvello {

QPoint centredIn(const QRect& area, const QSize& outer) {
  // Centring a 301x201 outer size on a 1000x800 area at 0,0 gives 699/2 = 349 and 599/2 = 299, so
  // the corner lands at (349, 299).
  return {std::max(0, area.left() + (area.width() - outer.width()) / 2),
          std::max(0, area.top() + (area.height() - outer.height()) / 2)};
}

QMargins reportedFrame(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

void centreWindow(QWidget& window, const QRect& area) {
  window.move(centredIn(area, window.size().grownBy(reportedFrame(window))));
}

FrameCentring::FrameCentring(QWidget& window, Area area, Frame frame)
    : QObject(&window), window_(&window), area_(std::move(area)), frame_(std::move(frame)) {
  window.installEventFilter(this);
}

void FrameCentring::centre() {
  if (!window_) return;
  window_->move(target(frame_(*window_)));
  placing_ = true;
  corrections_ = 0;
  // The window system tells of the frame through the window's handle: it is exposed, or
  // moved, once the frame is on.
  if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
}

QPoint FrameCentring::target(const QMargins& frame) const {
  // A window's position is that of its frame's corner.
  return centredIn(area_(), window_->size().grownBy(frame));
}

void FrameCentring::check() {
  const QMargins frame = frame_(*window_);
  // With no frame reported yet, nothing is settled, and a later event checks again.
  if (frame.isNull()) return;
  const QPoint place = target(frame);
  // Stops after kMaxCorrections moves even if still off target, so a manager that keeps shifting
  // the window cannot cause endless moves.
  if (window_->pos() == place || corrections_ == kMaxCorrections) {
    placing_ = false;
    return;
  }
  ++corrections_;
  window_->move(place);
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event) {
  if (placing_ && window_ && (watched == window_ || watched == window_->windowHandle())) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Expose:
      case QEvent::Show:
      case QEvent::WindowActivate:
      case QEvent::UpdateRequest:
        check();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvello
