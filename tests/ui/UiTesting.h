// What the window tests share: one QApplication and application object per test program,
// the error boxes and links they intercept, a clock they move on by hand, and running the
// event loop.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "ui/Application.h"
#include "ui/Tooltips.h"

namespace tarvello::test {

// Error boxes the application was asked to show, oldest first.
std::vector<ErrorBoxRequest>& errorBoxes();

// Links the About boxes handed to the desktop, oldest first.
std::vector<QUrl>& openedLinks();

// Forgets the intercepted boxes and links and empties the application hint.
void resetInterceptions();

// Runs the event loop for pending events only.
void settle();

// The logo stream the About box carries, as its resource holds it; empty when missing.
std::vector<std::uint8_t> logoStream();

// What `widget` shows when painted for a screen of `ratio` device pixels to each of its
// own, in device pixels (the image's own ratio is 1).
QImage paintedAt(QWidget* widget, double ratio);

// Timers that run on a clock the test moves on by hand: a busy machine cannot make them
// fire early or late.
class FakeClock {
 public:
  FakeClock();
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Makes timers on this clock; a timer that outlives the clock never fires.
  DelayTimerFactory timers() const;
  // Moves the clock on by `ms`, firing every timer whose wait ends by then in the order
  // they end, each followed by the events it caused.
  void advance(int ms);

  // What the clock and its timers share.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Puts the application's tooltips on a fake clock for the lifetime of this object.
class FakeTooltipClock : public FakeClock {
 public:
  FakeTooltipClock();
  ~FakeTooltipClock();
  FakeTooltipClock(const FakeTooltipClock&) = delete;
  FakeTooltipClock& operator=(const FakeTooltipClock&) = delete;
};

}  // namespace tarvello::test

// Test failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QUrl& url, std::ostream* out) { *out << url.toString().toStdString(); }
