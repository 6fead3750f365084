#include "ui/MenuKeys.h"

#include <QApplication>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>

namespace tarvello {

namespace {

// The application's style, except that the menu bar answers Alt alone.
class AltKeyMenuStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

void enableMenuBarKeys(QMenuBar& bar) {
  // A style of the application's kind of its own: a proxy takes ownership of its base.
  auto* style = new AltKeyMenuStyle(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(&bar);
  bar.setStyle(style);

  // F10 opens the first menu, keyboard and all, or closes the open one; pressing it while
  // a menu is open reaches the shortcut through the menu's window.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar.window());
  f10->setContext(Qt::ApplicationShortcut);
  QObject::connect(f10, &QShortcut::activated, &bar, [&bar] {
    if (QWidget* open = QApplication::activePopupWidget()) {
      open->close();
      return;
    }
    if (!bar.isVisible() || !bar.window()->isActiveWindow()) return;
    for (QAction* title : bar.actions()) {
      if (title->isVisible() && title->isEnabled()) {
        bar.setActiveAction(title);
        return;
      }
    }
  });
}

}  // namespace tarvello
