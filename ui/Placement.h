// Where the program's windows come up.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace tarvello {

// The top-left corner that centres a window of outer size `outer` on `area`: halves
// truncate toward zero and a negative coordinate becomes 0.
QPoint centredIn(const QRect& area, const QSize& outer);

// Moves `window`, frame included, to the centre of `area`.
void centreWindow(QWidget& window, const QRect& area);

}  // namespace tarvello
