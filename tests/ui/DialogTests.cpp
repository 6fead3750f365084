// The open and save dialogs as the commands use them: filters and their order, what a
// confirmed name becomes, and what the next showing starts from.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QTreeView>

#include "UiTesting.h"
#include "support/TestFiles.h"
#include "ui/Dialogs.h"

namespace tarvello {
namespace {

// What the dialog looked like when it was run.
struct Seen {
  QStringList filters;
  QString filter;
  QStringList files;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
  bool confirmsOverwrite = true;
  bool nativeAllowed = false;
  QRect geometry;
  Qt::WindowModality modality = Qt::NonModal;
};

Seen look(const QFileDialog& dialog) {
  return {dialog.nameFilters(),
          dialog.selectedNameFilter(),
          dialog.selectedFiles(),
          dialog.acceptMode(),
          dialog.fileMode(),
          !dialog.testOption(QFileDialog::DontConfirmOverwrite),
          !dialog.testOption(QFileDialog::DontUseNativeDialog),
          dialog.geometry(),
          dialog.windowModality()};
}

// Runs `dialog` once: records what it showed, then types `typed` into its name field with
// filter entry `filter` selected and confirms, or cancels when `typed` is empty.
Seen runOnce(TOpenDialog& dialog, const QString& typed, int filter, bool* confirmed = nullptr) {
  Seen seen;
  dialog.setRunner([&](QFileDialog& shown) {
    seen = look(shown);
    if (typed.isEmpty()) return static_cast<int>(QDialog::Rejected);
    shown.selectNameFilter(shown.nameFilters().value(filter - 1));
    shown.selectFile(typed);
    return static_cast<int>(QDialog::Accepted);
  });
  const bool result = dialog.Execute();
  if (confirmed) *confirmed = result;
  return seen;
}

TEST(FileDialogs, OpenListsBitmapsFirstAndTakesAnyTypedName) {
  TOpenDialog dialog(nullptr, "Bitmap (*.bmp)|*.bmp|Icon (*.ico)|*.ico");
  test::TempDir dir;
  bool confirmed = false;
  const Seen seen = runOnce(dialog, QString::fromStdString(dir.file("nowhere")), 1, &confirmed);
  EXPECT_EQ(seen.filters, (QStringList{"Bitmap (*.bmp)", "Icon (*.ico)"}));
  EXPECT_EQ(seen.filter, QStringLiteral("Bitmap (*.bmp)"));
  EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
  // The desktop's own dialog where there is one: the offscreen platform has none, so Qt's
  // comes up, placed by the program.
  EXPECT_TRUE(seen.nativeAllowed);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  const QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_GE(seen.geometry.width(), 624);
  EXPECT_EQ(seen.geometry.topLeft(), dialogPosition(screen->geometry(), seen.geometry.size()));
  EXPECT_TRUE(screen->availableGeometry().contains(seen.geometry));
  ASSERT_TRUE(confirmed);
  // The open dialog has no default extension: the name is taken as typed.
  EXPECT_EQ(dialog.FileName(), dir.file("nowhere"));
  EXPECT_EQ(dialog.FilterIndex(), 1);
}

TEST(FileDialogs, SaveListsIconsFirstReplacesWithoutAskingAndAddsTheEntrysExtension) {
  TSaveDialog dialog(nullptr, "Icon (*.ico)|*.ico|Bitmap (*.bmp)|*.bmp", "*.ico");
  test::TempDir dir;
  bool confirmed = false;
  Seen seen = runOnce(dialog, QString::fromStdString(dir.file("out")), 1, &confirmed);
  EXPECT_EQ(seen.filters, (QStringList{"Icon (*.ico)", "Bitmap (*.bmp)"}));
  EXPECT_EQ(seen.filter, QStringLiteral("Icon (*.ico)"));
  EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
  EXPECT_FALSE(seen.confirmsOverwrite);
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(dialog.FileName(), dir.file("out.ico"));

  runOnce(dialog, QString::fromStdString(dir.file("out")), 2, &confirmed);
  EXPECT_EQ(dialog.FileName(), dir.file("out.bmp"));
  EXPECT_EQ(dialog.FilterIndex(), 2);
  // A name with an extension of its own keeps it, whatever the entry.
  runOnce(dialog, QString::fromStdString(dir.file("out.png")), 1, &confirmed);
  EXPECT_EQ(dialog.FileName(), dir.file("out.png"));
}

TEST(FileDialogs, EachDialogStartsFromItsLastNameAndEntryAndCancellingKeepsThem) {
  TSaveDialog save(nullptr, "Icon (*.ico)|*.ico|Bitmap (*.bmp)|*.bmp", "*.ico");
  TOpenDialog open(nullptr, "Bitmap (*.bmp)|*.bmp|Icon (*.ico)|*.ico");
  test::TempDir dir;
  runOnce(save, QString::fromStdString(dir.file("first")), 2);
  runOnce(open, QString::fromStdString(dir.file("source.ico")), 2);

  bool confirmed = true;
  Seen seen = runOnce(save, QString(), 1, &confirmed);
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(seen.filter, QStringLiteral("Bitmap (*.bmp)"));
  ASSERT_EQ(seen.files.size(), 1);
  EXPECT_EQ(seen.files.first(), QString::fromStdString(dir.file("first.bmp")));
  EXPECT_EQ(save.FileName(), dir.file("first.bmp"));
  EXPECT_EQ(save.FilterIndex(), 2);

  seen = runOnce(open, QString(), 1);
  EXPECT_EQ(seen.filter, QStringLiteral("Icon (*.ico)"));
  ASSERT_EQ(seen.files.size(), 1);
  EXPECT_EQ(seen.files.first(), QString::fromStdString(dir.file("source.ico")));
}

TEST(FileDialogs, QtsOwnDialogGivesItsSideBarAndDatesTheRoomTheirTextsTake) {
  TOpenDialog dialog(nullptr, "Bitmap (*.bmp)|*.bmp|Icon (*.ico)|*.ico");
  int sidebarRoom = 0;
  int sidebarNeeds = 0;
  int dateRoom = 0;
  int dateNeeds = 0;
  dialog.setRunner([&](QFileDialog& shown) {
    shown.show();
    test::settle();
    const auto* sidebar = shown.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    const auto* files = shown.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (sidebar && files) {
      sidebarRoom = sidebar->viewport()->width();
      sidebarNeeds = sidebar->sizeHintForColumn(0);
      dateRoom = files->header()->sectionSize(3);
      dateNeeds = QFontMetrics(files->font())
                      .horizontalAdvance(QLocale().toString(
                          QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat));
    }
    shown.hide();
    return static_cast<int>(QDialog::Rejected);
  });
  dialog.Execute();
  ASSERT_GT(sidebarNeeds, 0);
  EXPECT_GE(sidebarRoom, sidebarNeeds);
  ASSERT_GT(dateNeeds, 0);
  EXPECT_GT(dateRoom, dateNeeds);
}

TEST(FileDialogs, FilterEntriesAndTheirExtensions) {
  EXPECT_EQ(nameFilters("Bitmap|*.bmp|All (*.*)|*.*"),
            (QStringList{"Bitmap (*.bmp)", "All (*.*)"}));
  EXPECT_EQ(patternExtension("Icon (*.ico)|*.ico|Bitmap (*.bmp)|*.bmp", 2), QStringLiteral(".bmp"));
  EXPECT_EQ(patternExtension("All (*.*)|*.*", 1), QString());
  EXPECT_EQ(patternExtension("Pictures|*.bmp;*.ico", 1), QString());
  EXPECT_EQ(patternExtension("Icon (*.ico)|*.ico", 2), QString());
  EXPECT_EQ(dialogPosition(QRect(0, 0, 1024, 768), QSize(500, 301)), QPoint(262, 155));
  EXPECT_EQ(dialogPosition(QRect(1024, 0, 800, 600), QSize(900, 700)), QPoint(974, -33));
  // Room for the side bar and every column, within nine tenths of the screen's free area,
  // yet never smaller than the dialog needs unless the screen is.
  EXPECT_EQ(dialogSize(QRect(0, 0, 1920, 1050), QSize(624, 412)), QSize(780, 500));
  EXPECT_EQ(dialogSize(QRect(0, 0, 800, 600), QSize(624, 412)), QSize(720, 500));
  EXPECT_EQ(dialogSize(QRect(0, 0, 660, 400), QSize(624, 412)), QSize(624, 400));
  EXPECT_EQ(dialogSize(QRect(0, 0, 1920, 1050), QSize(900, 640)), QSize(900, 640));
}

}  // namespace
}  // namespace tarvello
