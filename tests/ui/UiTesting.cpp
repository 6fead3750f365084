/*
 * Sets up one QApplication and one TApplication for the whole test program through a gtest global
 * environment, and records error boxes and About-box links in static lists that tests read and
 * clear. Helpers run pending events, read the logo resource, and render a widget at a device pixel
 * ratio. FakeClock and its FakeTimers share one State, which holds the current time and the timers
 * that exist. advance() fires due timers in time order, with events settled between them.
 * FakeTooltipClock points the tooltips at that clock until it is destroyed.
 */
#include "UiTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/FAbout.h"

namespace tarvello::test {

namespace {

// The application lives for the whole test program, as it does for the real one; the
// boxes and links are recorded instead of shown or opened.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps argc_ and argv_ by reference, so they are members that live as long as it
    // does; it is also made before TApplication.
    qtApplication_ = std::make_unique<QApplication>(argc_, argv_);
    application_ = std::make_unique<TApplication>(QStringLiteral("/opt/tarvello/bin/tarvello"));
    application_->setErrorBoxShower(
        [](const ErrorBoxRequest& request) { errorBoxes().push_back(request); });
    TfrmAbout::setLinkOpener([](const QUrl& url) { openedLinks().push_back(url); });
  }

  void TearDown() override {
    // Teardown runs in reverse order of setup, so the link opener's lambda and TApplication are
    // gone before QApplication is.
    TfrmAbout::setLinkOpener(nullptr);
    application_.reset();
    qtApplication_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> qtApplication_;
  std::unique_ptr<TApplication> application_;
};

// gtest owns the environment it is given.
const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

std::vector<ErrorBoxRequest>& errorBoxes() {
  // A function-local static exists on first use, before any box the environment's lambda records.
  static std::vector<ErrorBoxRequest> boxes;
  return boxes;
}

std::vector<QUrl>& openedLinks() {
  static std::vector<QUrl> links;
  return links;
}

void resetInterceptions() {
  errorBoxes().clear();
  openedLinks().clear();
  TApplication::instance().setHint(QString());
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::vector<std::uint8_t> logoStream() {
  QFile file(QStringLiteral(":/tarvello/logo.jpg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

QImage paintedAt(QWidget* widget, double ratio) {
  // Rounding up keeps partial pixels: a 10x7 widget at ratio 1.5 gives 15x11, because 10.5 rounds
  // to 11.
  const QSize size(static_cast<int>(std::ceil(widget->width() * ratio)),
                   static_cast<int>(std::ceil(widget->height() * ratio)));
  QImage image(size, QImage::Format_RGB32);
  // Magenta shows wherever nothing was painted.
  image.fill(qRgb(255, 0, 255));
  image.setDevicePixelRatio(ratio);
  widget->render(&image);
  // Resetting the ratio lets callers index device pixels directly.
  image.setDevicePixelRatio(1);
  return image;
}

struct FakeClock::State {
  struct Timer {
    std::function<void()> timeout;
    long long due = 0;
    bool running = false;
  };
  long long now = 0;
  std::vector<Timer*> timers;
};

namespace {

class FakeTimer final : public DelayTimer {
 public:
  FakeTimer(std::shared_ptr<FakeClock::State> clock, std::function<void()> timeout)
      : clock_(std::move(clock)) {
    timer_.timeout = std::move(timeout);
    // The clock holds a raw pointer to timer_, which the destructor removes; the shared State
    // keeps the list alive if the clock dies first.
    clock_->timers.push_back(&timer_);
  }
  ~FakeTimer() override { std::erase(clock_->timers, &timer_); }
  FakeTimer(const FakeTimer&) = delete;
  FakeTimer& operator=(const FakeTimer&) = delete;

  void start(int ms) override {
    timer_.due = clock_->now + ms;
    timer_.running = true;
  }
  void stop() override { timer_.running = false; }

 private:
  std::shared_ptr<FakeClock::State> clock_;
  FakeClock::State::Timer timer_;
};

}  // namespace

FakeClock::FakeClock() : state_(std::make_shared<State>()) {}

FakeClock::~FakeClock() = default;

DelayTimerFactory FakeClock::timers() const {
  return [state = state_](std::function<void()> timeout) -> std::unique_ptr<DelayTimer> {
    return std::make_unique<FakeTimer>(state, std::move(timeout));
  };
}

void FakeClock::advance(int ms) {
  const long long until = state_->now + ms;
  settle();
  for (;;) {
    State::Timer* next = nullptr;
    for (State::Timer* timer : state_->timers) {
      // The strict < means that, of timers due at the same time, the one registered first fires
      // first.
      if (timer->running && timer->due <= until && (!next || timer->due < next->due)) {
        next = timer;
      }
    }
    if (!next) break;
    state_->now = next->due;
    // Clearing running before the call lets the timeout restart the timer; a restart due by
    // `until` fires in this same advance. For example, with timers due at 30 and 10, advance(50)
    // fires 10, then 30, and ends at 50.
    next->running = false;
    next->timeout();
    settle();
  }
  state_->now = until;
}

FakeTooltipClock::FakeTooltipClock() { TApplication::instance().tooltips().setTimers(timers()); }

FakeTooltipClock::~FakeTooltipClock() {
  // Restores the tooltips' own timers, since this object's timers stop firing once it is gone.
  TApplication::instance().tooltips().setTimers(makePreciseTimer);
}

}  // namespace tarvello::test
