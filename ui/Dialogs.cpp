#include "ui/Dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace tarvello {

namespace {

// Wide enough for the side bar and the name, size, type and date columns side by side.
constexpr QSize kRoomyFileDialog(780, 500);

// The description and pattern pairs of a "|"-separated filter list.
std::vector<std::pair<QString, QString>> filterEntries(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  std::vector<std::pair<QString, QString>> entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) entries.emplace_back(parts[i], parts[i + 1]);
  return entries;
}

// Qt's own dialog cuts its side bar's names ("Com...") and its dates short; they get the
// room their texts take. The desktop's own dialog has none of these parts.
void giveRoomToTexts(QFileDialog& dialog) {
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
  if (splitter && sidebar && splitter->count() == 2) {
    const int wanted = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                       sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar);
    splitter->setSizes({wanted, std::max(1, dialog.width() - wanted)});
  }
  if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const QFontMetrics metrics(files->font());
    // The widest date the view shows: two-digit day and month, late in the day.
    const QString date =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    constexpr int kDateColumn = 3;
    files->header()->resizeSection(
        kDateColumn, metrics.horizontalAdvance(date) + 4 * metrics.averageCharWidth());
  }
}

}  // namespace

QStringList nameFilters(const std::string& filter) {
  QStringList names;
  for (const auto& [description, pattern] : filterEntries(filter)) {
    // The dialog reads the patterns from the parentheses, so a description that does not
    // already end with them gets them.
    const QString shown = QStringLiteral("(%1)").arg(pattern);
    names << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return names;
}

QString patternExtension(const std::string& filter, int filterIndex) {
  const auto entries = filterEntries(filter);
  if (filterIndex < 1 || filterIndex > static_cast<int>(entries.size())) return {};
  const QString& pattern = entries[static_cast<std::size_t>(filterIndex - 1)].second;
  if (!pattern.startsWith(QLatin1String("*.")) || pattern.contains(QLatin1Char(';')) ||
      pattern.size() < 3 || pattern.mid(2).contains(QLatin1Char('*'))) {
    return {};
  }
  return pattern.mid(1);
}

QPoint dialogPosition(const QRect& monitor, const QSize& size) {
  return {monitor.left() + (monitor.width() - size.width()) / 2,
          monitor.top() + (monitor.height() - size.height()) / 3};
}

QSize dialogSize(const QRect& available, const QSize& hint) {
  // Qt's own size for its dialog cuts the side bar and the columns short.
  const QSize roomy = hint.expandedTo(kRoomyFileDialog).boundedTo(available.size() * 9 / 10);
  return roomy.expandedTo(hint).boundedTo(available.size());
}

TOpenDialog::TOpenDialog(QWidget* owner, std::string filter, std::string defaultExt)
    : owner_(owner),
      filter_(std::move(filter)),
      defaultExt_(std::move(defaultExt)),
      runner_([](QFileDialog& dialog) { return dialog.exec(); }) {}

bool TOpenDialog::Execute() {
  QWidget* active = QApplication::activeWindow();
  QFileDialog dialog(active ? active : owner_.data());
  // The desktop's own dialog is used wherever the platform theme offers one; elsewhere
  // Qt's, which the program sizes and places itself.
  dialog.setAcceptMode(acceptMode());
  // One name, which need not exist yet: opening it is what fails then.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (acceptMode() == QFileDialog::AcceptSave) {
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  const QStringList filters = nameFilters(filter_);
  dialog.setNameFilters(filters);
  if (filterIndex_ >= 1 && filterIndex_ <= filters.size()) {
    dialog.selectNameFilter(filters[filterIndex_ - 1]);
  }
  if (!fileName_.empty()) dialog.selectFile(QFile::decodeName(fileName_.c_str()));
  dialog.setWindowModality(Qt::ApplicationModal);

  QWidget* placedBy = active ? active : owner_.data();
  if (QScreen* screen = placedBy ? placedBy->screen() : QGuiApplication::primaryScreen()) {
    dialog.resize(dialogSize(screen->availableGeometry(), dialog.sizeHint()));
    dialog.move(dialogPosition(screen->geometry(), dialog.size()));
  }
  giveRoomToTexts(dialog);

  if (runner_(dialog) != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;

  const qsizetype selected = filters.indexOf(dialog.selectedNameFilter());
  const int filterIndex = selected >= 0 ? static_cast<int>(selected) + 1 : filterIndex_;
  QString name = chosen.first();
  if (!defaultExt_.empty() && !QFileInfo(name).fileName().contains(QLatin1Char('.'))) {
    QString extension = patternExtension(filter_, filterIndex);
    if (extension.isEmpty())
      extension = QString::fromStdString(defaultExt_).remove(QLatin1Char('*'));
    name += extension;
  }
  fileName_ = QFile::encodeName(name).toStdString();
  filterIndex_ = filterIndex;
  if (onConfirmed_) onConfirmed_();
  return true;
}

}  // namespace tarvello
