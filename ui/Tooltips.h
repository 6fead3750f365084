// Tooltips of the controls whose own tooltip setting is on: shown after the pointer has
// rested on one, at once when the pointer moves straight on to another, below the
// pointer, and gone after a while, on leaving, or on a key or button press.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace tarvello {

// Turns the tooltip setting of a control on or off (the "showHint" property).
void setShowHint(QWidget* control, bool on);
// Whether a control's own tooltip setting is on.
bool showsHint(const QWidget* control);

// How far below the pointer's hot spot the shape of `cursor` reaches, in pixels; a tooltip
// placed that far down starts just below the pointer.
int pointerHeight(const QCursor& cursor);

// A one-shot timer the tooltips wait on.
class DelayTimer {
 public:
  virtual ~DelayTimer() = default;
  // Calls the timer's action once, `ms` milliseconds from now; a wait already running is
  // replaced.
  virtual void start(int ms) = 0;
  // Cancels the wait, if any.
  virtual void stop() = 0;
};

// Makes a timer that calls `timeout` when its wait is over.
using DelayTimerFactory = std::function<std::unique_ptr<DelayTimer>(std::function<void()> timeout)>;

// The program's timers: the event loop's precise timers, which never fire early (coarse
// ones may, by up to 5%).
std::unique_ptr<DelayTimer> makePreciseTimer(std::function<void()> timeout);

// Watches the pointer across the application and shows one tooltip at a time.
class TooltipController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWakeDelayMs = 500;
  static constexpr int kShowTimeMs = 2500;

  explicit TooltipController(QObject* parent = nullptr,
                             DelayTimerFactory timers = makePreciseTimer);
  ~TooltipController() override;

  // Takes the waits from timers made by `timers` from now on; a tooltip shown or pending
  // is taken away.
  void setTimers(const DelayTimerFactory& timers);

  // The tooltip window while one is shown, else null.
  QLabel* visibleTip() const;
  // The control the pointer is over, when its tooltip setting is on.
  QWidget* control() const { return control_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void enter(QWidget* control, QPoint globalPos);
  void leave(QWidget* control);
  void show();
  void hide();

  QPointer<QWidget> control_;
  QPoint pointer_;
  // Set once a tooltip has been shown; cleared when the pointer leaves all such controls.
  bool reshowAtOnce_ = false;
  std::unique_ptr<DelayTimer> wake_;
  std::unique_ptr<DelayTimer> expire_;
  std::unique_ptr<QLabel> tip_;
};

}  // namespace tarvello
