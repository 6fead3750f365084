#include "ui/Tooltips.h"

#include <QApplication>
#include <QBitmap>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "ui/Application.h"

namespace tarvello {

namespace {

constexpr const char* kShowHintProperty = "showHint";

// Used for pointers drawn by the platform, whose pictures cannot be read.
constexpr int kStandardPointerHeight = 20;

}  // namespace

void setShowHint(QWidget* control, bool on) { control->setProperty(kShowHintProperty, on); }

bool showsHint(const QWidget* control) {
  return control && control->property(kShowHintProperty).toBool();
}

int pointerHeight(const QCursor& cursor) {
  QImage shape = cursor.pixmap().toImage();
  if (shape.isNull()) {
    const QBitmap mask = cursor.mask();
    if (mask.isNull()) return kStandardPointerHeight;
    shape = mask.toImage();
  }
  shape = shape.convertToFormat(QImage::Format_ARGB32);
  int lastRow = -1;
  for (int y = 0; y < shape.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    if (std::any_of(row, row + shape.width(), [](QRgb p) { return qAlpha(p) != 0; })) {
      lastRow = y;
    }
  }
  if (lastRow < 0) return kStandardPointerHeight;
  return std::max(0, lastRow + 1 - cursor.hotSpot().y());
}

namespace {

class PreciseTimer final : public DelayTimer {
 public:
  explicit PreciseTimer(std::function<void()> timeout) {
    // A tooltip must not come up before its delay is over, nor go early.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, std::move(timeout));
  }
  void start(int ms) override { timer_.start(ms); }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<DelayTimer> makePreciseTimer(std::function<void()> timeout) {
  return std::make_unique<PreciseTimer>(std::move(timeout));
}

TooltipController::TooltipController(QObject* parent, DelayTimerFactory timers) : QObject(parent) {
  setTimers(timers);
  qApp->installEventFilter(this);
}

void TooltipController::setTimers(const DelayTimerFactory& timers) {
  hide();
  wake_ = timers([this] { show(); });
  expire_ = timers([this] { hide(); });
}

TooltipController::~TooltipController() { qApp->removeEventFilter(this); }

QLabel* TooltipController::visibleTip() const {
  return tip_ && tip_->isVisible() ? tip_.get() : nullptr;
}

bool TooltipController::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      if (watched->isWidgetType() && watched != tip_.get()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (showsHint(widget)) {
          enter(widget, static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
        }
      }
      break;
    case QEvent::Leave:
      if (watched == control_) leave(control_);
      break;
    case QEvent::MouseMove:
      if (watched->isWidgetType()) {
        pointer_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
      wake_->stop();
      hide();
      break;
    case QEvent::ApplicationDeactivate:
      wake_->stop();
      hide();
      break;
    case QEvent::ToolTip:
      // Qt's own tooltips would come up beside these with other delays.
      if (watched->isWidgetType() && showsHint(static_cast<QWidget*>(watched))) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void TooltipController::enter(QWidget* control, QPoint globalPos) {
  // Windows coming and going (the tooltip's own among them) repeat the enter of the
  // control the pointer is already over; that is no new rest.
  if (control == control_) return;
  control_ = control;
  pointer_ = globalPos;
  if (reshowAtOnce_) {
    wake_->stop();
    show();
  } else {
    wake_->start(kWakeDelayMs);
  }
}

void TooltipController::leave(QWidget*) {
  wake_->stop();
  hide();
  control_ = nullptr;
  // Moving straight on to another such control enters it within this same pointer
  // event; only when none is entered has the pointer left them all.
  QTimer::singleShot(0, this, [this] {
    if (!control_) reshowAtOnce_ = false;
  });
}

void TooltipController::show() {
  if (!control_ || QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  const QString text = GetShortHint(hintOf(control_));
  if (text.isEmpty()) return;
  if (!tip_) {
    // The tip never takes the pointer: moved up to stay on the screen it may land under
    // it, and taking it would hide the tip, bring it back and hide it again, forever.
    tip_ = std::make_unique<QLabel>(
        nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget | Qt::WindowTransparentForInput);
    tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip_->setObjectName(QStringLiteral("tooltip"));
    tip_->setAutoFillBackground(true);
    tip_->setBackgroundRole(QPalette::ToolTipBase);
    tip_->setForegroundRole(QPalette::ToolTipText);
    tip_->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip_->setMargin(2);
    tip_->setWordWrap(false);
  }
  // Taken afresh each time, so a tip follows the desktop's colours when they change.
  tip_->setPalette(QToolTip::palette());
  tip_->setFont(QToolTip::font());
  tip_->setText(text);
  QScreen* screen = QGuiApplication::screenAt(pointer_);
  if (!screen) screen = control_->screen();
  const QRect desktop = screen->geometry();
  tip_->setMaximumWidth(desktop.width());
  tip_->adjustSize();
  QPoint at = pointer_ + QPoint(0, pointerHeight(control_->cursor()));
  at.setX(std::clamp(at.x(), desktop.left(),
                     std::max(desktop.left(), desktop.right() + 1 - tip_->width())));
  at.setY(std::clamp(at.y(), desktop.top(),
                     std::max(desktop.top(), desktop.bottom() + 1 - tip_->height())));
  tip_->move(at);
  tip_->show();
  tip_->raise();
  reshowAtOnce_ = true;
  expire_->start(kShowTimeMs);
}

void TooltipController::hide() {
  if (expire_) expire_->stop();
  if (tip_) tip_->hide();
}

}  // namespace tarvello
