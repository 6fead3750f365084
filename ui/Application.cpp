#include "ui/Application.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <cassert>
#include <exception>
#include <optional>

#include "base/Messages.h"
#include "ui/Controls.h"
#include "ui/Tooltips.h"

// Resources of a static library are only linked in when something names them.
static void initTarvelloResources() { Q_INIT_RESOURCE(Resources); }

namespace tarvello {

namespace {

TApplication* theApplication = nullptr;

constexpr const char* kHintProperty = "hint";
constexpr const char* kWatchedProperty = "tarvelloHintWatched";

// The hot spot of the pointing hand: the fingertip.
constexpr int kHandHotX = 7;
constexpr int kHandHotY = 1;

// Faces the window descriptions name, and what stands in for them where they are absent.
struct FontSubstitute {
  const char* face;
  const char* substitute;
};
constexpr FontSubstitute kFontSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Comic Sans MS", "Comic Neue"},
};

}  // namespace

QString applicationTitle(const QString& programPath) {
  const qsizetype separator = std::max(programPath.lastIndexOf(QLatin1Char('/')),
                                       programPath.lastIndexOf(QLatin1Char('\\')));
  QString name = programPath.mid(separator + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

std::string errorBoxText(std::string_view message) { return withFinalPeriod(std::string(message)); }

QString hintOf(const QObject* object) {
  if (!object) return {};
  QString hint = object->property(kHintProperty).toString();
  if (hint.isEmpty()) {
    if (const auto* action = qobject_cast<const QAction*>(object); action && action->menu()) {
      hint = action->menu()->property(kHintProperty).toString();
    }
  }
  return hint;
}

QString hintUnder(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    QString hint = hintOf(w);
    if (!hint.isEmpty()) return hint;
  }
  return {};
}

QString GetShortHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

TApplication::TApplication(const QString& programPath)
    : title_(applicationTitle(programPath)), showErrorBox_([](const ErrorBoxRequest& request) {
        QMessageBox box(request.icon, request.caption, request.text, request.buttons,
                        QApplication::activeWindow());
        box.exec();
      }) {
  assert(!theApplication && "one application object per process");
  theApplication = this;
  initTarvelloResources();

  QCoreApplication::setApplicationName(title_);
  // Window captions are exactly the windows' own texts, with no program name added.
  QGuiApplication::setApplicationDisplayName(QString());
  // Ties the window to its desktop entry, so Wayland desktops show its name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tarvello"));

  for (const FontSubstitute& font : kFontSubstitutes) {
    const QString face = QString::fromLatin1(font.face);
    if (!QFontDatabase::hasFamily(face)) {
      QFont::insertSubstitution(face, QString::fromLatin1(font.substitute));
    }
  }

  icon_ = QIcon(QStringLiteral(":/tarvello/tarvello.xpm"));
  icon_.addFile(QStringLiteral(":/tarvello/tarvello-36.xpm"));
  QApplication::setWindowIcon(icon_);
  handPoint_ = QCursor(QPixmap(QStringLiteral(":/tarvello/hand.xpm")), kHandHotX, kHandHotY);

  tooltips_ = std::make_unique<TooltipController>();
  qApp->installEventFilter(this);
}

TApplication::~TApplication() {
  qApp->removeEventFilter(this);
  theApplication = nullptr;
}

TApplication& TApplication::instance() {
  assert(theApplication && "the application object is made before any window");
  return *theApplication;
}

void TApplication::registerMainForm(QWidget* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::setHint(const QString& hint) {
  const QString text = GetLongHint(hint);
  if (text == hint_) return;
  hint_ = text;
  QWidget* active = QApplication::activeWindow();
  showHintIn(active ? active : mainForm_.data());
}

void TApplication::pointerMovedTo(QWidget* widget) {
  pointerWidget_ = widget;
  pointerAway_ = widget == nullptr;
  if (pointerUpdateDue_) return;
  pointerUpdateDue_ = true;
  // The pointer's hint is taken once the events of the move are through: a menu that
  // opens takes the pointer away from the window, and its own hints must then stand.
  QTimer::singleShot(0, this, [this] {
    pointerUpdateDue_ = false;
    if (QApplication::activePopupWidget()) return;
    setHint(pointerAway_ ? QString() : hintUnder(pointerWidget_));
  });
}

void TApplication::showHintIn(QWidget* window) {
  const auto barsOf = [](QWidget* w) -> TStatusBar* {
    if (!w) return nullptr;
    for (TStatusBar* bar : w->findChildren<TStatusBar*>()) {
      if (bar->window() == w && bar->autoHint()) return bar;
    }
    return nullptr;
  };
  TStatusBar* bar = barsOf(window);
  if (!bar) bar = barsOf(mainForm_);
  if (bar) bar->setPanelText(hint_);
}

std::optional<std::string> TApplication::attempt(const std::function<void()>& step) {
  if (!step) return std::nullopt;
  try {
    step();
  } catch (...) {
    return failureMessage(std::current_exception());
  }
  return std::nullopt;
}

void TApplication::guarded(const std::function<void()>& command,
                           const std::function<void()>& afterwards) noexcept {
  try {
    std::optional<std::string> failure = attempt(command);
    std::optional<std::string> later = attempt(afterwards);
    if (!failure) failure = std::move(later);
    if (failure) ShowException(*failure);
  } catch (const std::exception&) {
    // Only the error box itself failing to come up reaches here; there is nowhere left
    // to report that, and the event loop must go on.
  }
}

void TApplication::guardedLater(const std::function<void()>& step) noexcept {
  try {
    if (std::optional<std::string> failure = attempt(step)) ShowExceptionLater(*failure);
  } catch (const std::exception&) {
    // As above: the report itself could not be queued.
  }
}

void TApplication::ShowException(std::string_view message) {
  ErrorBoxRequest request;
  request.text = QString::fromStdString(errorBoxText(message));
  request.caption = title_;
  showErrorBox_(request);
}

void TApplication::ShowExceptionLater(std::string_view message) {
  QTimer::singleShot(
      0, this, [this, text = std::string(message)] { guarded([&] { ShowException(text); }); });
}

void TApplication::setErrorBoxShower(std::function<void(const ErrorBoxRequest&)> shower) {
  showErrorBox_ = std::move(shower);
}

void TApplication::watchMenu(QMenu* menu) {
  connect(menu, &QMenu::hovered, this, [this](QAction* action) { setHint(hintOf(action)); });
}

void TApplication::watchMenuBar(QMenuBar* bar) {
  connect(bar, &QMenuBar::hovered, this, [this](QAction* action) { setHint(hintOf(action)); });
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Polish:
      if (!widget->property(kWatchedProperty).toBool()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
          widget->setProperty(kWatchedProperty, true);
          watchMenu(menu);
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
          widget->setProperty(kWatchedProperty, true);
          watchMenuBar(bar);
        }
      }
      break;
    case QEvent::Enter:
      if (!qobject_cast<QMenu*>(widget) && !(widget->windowFlags() & Qt::ToolTip)) {
        pointerMovedTo(widget);
      }
      break;
    case QEvent::Leave:
      if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // The highlight leaves the items with the pointer.
        if (!menu->activeAction() || !menu->activeAction()->menu()) setHint(QString());
      } else if (!(widget->windowFlags() & Qt::ToolTip)) {
        pointerMovedTo(widget->isWindow() ? nullptr : widget->parentWidget());
      }
      break;
    case QEvent::MouseMove: {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // Over the menu's own rectangle, a separator or a gap highlights nothing; outside
        // it (over the menu bar) the highlight stays where it is.
        QAction* action = menu->actionAt(at);
        if (menu->rect().contains(at) && (!action || action->isSeparator())) setHint(QString());
      }
      break;
    }
    case QEvent::Hide:
      if (qobject_cast<QMenu*>(widget)) setHint(QString());
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvello
