#include "ui/Placement.h"

#include <QWindow>
#include <algorithm>

namespace tarvello {

QPoint centredIn(const QRect& area, const QSize& outer) {
  return {std::max(0, area.left() + (area.width() - outer.width()) / 2),
          std::max(0, area.top() + (area.height() - outer.height()) / 2)};
}

void centreWindow(QWidget& window, const QRect& area) {
  // Before the window is first shown its frame is not known yet; its margins are then
  // those of the window system's last report, or none.
  QMargins frame;
  if (const QWindow* handle = window.windowHandle()) frame = handle->frameMargins();
  const QSize outer = window.size().grownBy(frame);
  window.move(centredIn(area, outer));
}

}  // namespace tarvello
