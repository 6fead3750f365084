// The application object: the title, the one application hint and the status bars that
// show it, the error message box where every failed command ends, and the program's
// icon, pointer and fonts.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QMenu;
class QMenuBar;

namespace tarvello {

class TooltipController;

// The application title of a program file: the name without its folder, cut at its first
// dot, every character after the first in lower case.
QString applicationTitle(const QString& programPath);

// The text the error message box shows for a message: a period is added when the message
// is not empty and its last character's code is above that of ".".
std::string errorBoxText(std::string_view message);

// What the error message box is asked to show.
struct ErrorBoxRequest {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::Critical;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// The program-wide services every window relies on. Exactly one exists while windows do;
// it needs a QApplication.
class TApplication : public QObject {
  Q_OBJECT

 public:
  // Fixes the title from `programPath`, turns tooltips on, loads the icon and pointer and
  // puts the font substitutes in place.
  explicit TApplication(const QString& programPath);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The one application object; it must exist.
  static TApplication& instance();

  const QString& Title() const { return title_; }
  const QIcon& Icon() const { return icon_; }
  // The pointing hand shown over buttons and links.
  const QCursor& HandPoint() const { return handPoint_; }

  // The first window registered becomes the main window; it shows the hint when the
  // active window has no status bar of its own.
  void registerMainForm(QWidget* form);
  QWidget* MainForm() const { return mainForm_; }

  // The current application hint.
  const QString& Hint() const { return hint_; }
  // Makes `hint` (its part after the first "|") the application hint and shows it in the
  // active window's status bar; an unchanged text does nothing.
  void setHint(const QString& hint);

  // Runs `command`, then `afterwards` whatever happened, and shows the first failure of
  // the two in the error message box. No exception leaves this call.
  void guarded(const std::function<void()>& command,
               const std::function<void()>& afterwards = {}) noexcept;
  // Runs `step` where no box can be shown (while painting); a failure is shown in the
  // error message box once the current event has been handled. No exception leaves.
  void guardedLater(const std::function<void()>& step) noexcept;
  // Shows a failure's message in the error message box.
  void ShowException(std::string_view message);
  // Shows a failure's message once the current event has been handled, for failures met
  // while painting, where no box can be shown.
  void ShowExceptionLater(std::string_view message);

  // Replaces how the error message box is shown (tests read it); the default is a modal
  // QMessageBox.
  void setErrorBoxShower(std::function<void(const ErrorBoxRequest&)> shower);

  TooltipController& tooltips() { return *tooltips_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchMenu(QMenu* menu);
  void watchMenuBar(QMenuBar* bar);
  void showHintIn(QWidget* window);
  // Notes the control the pointer is over now (none: outside the program's windows).
  void pointerMovedTo(QWidget* widget);
  // Runs `step`: the message of its failure, or nothing. The one place failures are
  // caught.
  static std::optional<std::string> attempt(const std::function<void()>& step);

  QString title_;
  QString hint_;
  QIcon icon_;
  QCursor handPoint_;
  QPointer<QWidget> mainForm_;
  QPointer<QWidget> pointerWidget_;
  bool pointerAway_ = true;
  bool pointerUpdateDue_ = false;
  std::function<void(const ErrorBoxRequest&)> showErrorBox_;
  std::unique_ptr<TooltipController> tooltips_;
};

// The hint a widget or menu item carries (its "hint" property), or empty text.
QString hintOf(const QObject* object);
// The hint of `widget` or, when it has none, of the nearest enclosing widget in the same
// window that has one.
QString hintUnder(const QWidget* widget);
// The part of a hint the tooltip shows: before the first "|".
QString GetShortHint(const QString& hint);
// The part of a hint the status bar shows: after the first "|", or all of it.
QString GetLongHint(const QString& hint);

}  // namespace tarvello
