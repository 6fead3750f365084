// Tooltips of the controls whose own tooltip setting is on: shown after the pointer has
// rested on one, at once when the pointer moves straight on to another, below the
// pointer, and gone after a while, on leaving, or on a key or button press.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace tarvello {

// Turns the tooltip setting of a control on or off (the "showHint" property).
void setShowHint(QWidget* control, bool on);
// Whether a control's own tooltip setting is on.
bool showsHint(const QWidget* control);

// How far below the pointer's hot spot the shape of `cursor` reaches, in pixels; a tooltip
// placed that far down starts just below the pointer.
int pointerHeight(const QCursor& cursor);

// Watches the pointer across the application and shows one tooltip at a time.
class TooltipController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWakeDelayMs = 500;
  static constexpr int kShowTimeMs = 2500;

  explicit TooltipController(QObject* parent = nullptr);
  ~TooltipController() override;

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
  QTimer wake_;
  QTimer expire_;
  std::unique_ptr<QLabel> tip_;
};

}  // namespace tarvello
