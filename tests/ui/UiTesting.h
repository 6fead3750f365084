// What the window tests share: one QApplication and application object per test program,
// the error boxes and links they intercept, and waiting for the event loop.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <ostream>
#include <vector>

#include "ui/Application.h"

namespace tarvello::test {

// Error boxes the application was asked to show, oldest first.
std::vector<ErrorBoxRequest>& errorBoxes();

// Links the About boxes handed to the desktop, oldest first.
std::vector<QUrl>& openedLinks();

// Forgets the intercepted boxes and links and empties the application hint.
void resetInterceptions();

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for pending events only.
void settle();

}  // namespace tarvello::test

// Test failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QUrl& url, std::ostream* out) { *out << url.toString().toStdString(); }
