// The keys that take the keyboard to a window's menu bar.
#pragma once

#include <QMenuBar>

namespace tarvello {

// Makes Alt, pressed and released alone, take the keyboard to `bar`'s first title and
// back out, whatever the style's own habit (Fusion's is to leave Alt alone); and F10 open
// the first menu, keyboard and all, and close it again.
void enableMenuBarKeys(QMenuBar& bar);

}  // namespace tarvello
