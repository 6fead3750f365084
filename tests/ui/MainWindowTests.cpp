// The main window as a person sees and drives it: its frame and layout, menu and toolbar,
// status-bar hints, tooltips, the previews' pixels, the error box and dropped files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <cerrno>
#include <cmath>
#include <memory>

#include "UiTesting.h"
#include "base/Errors.h"
#include "support/IcoBuilder.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "ui/Controls.h"
#include "ui/FAbout.h"
#include "ui/Placement.h"
#include "ui/Tooltips.h"
#include "ui/Unit1.h"

namespace tarvello {
namespace {

using test::errorBoxes;

// A runner that confirms `path` with the filter entry `filter` (counted from 1) selected.
TOpenDialog::Runner choose(const std::string& path, int filter = 1) {
  // The runner copies `path` and `filter` into itself, so it stays usable after the caller's
  // strings are gone and can be handed to either dialog's setRunner.
  return [path, filter](QFileDialog& dialog) {
    // The entry is counted from 1, so subtracting 1 gives the list index; value() yields an empty
    // QString instead of failing when the index is past the end.
    dialog.selectNameFilter(dialog.nameFilters().value(filter - 1));
    dialog.selectFile(QString::fromStdString(path));
    // The runner's return value stands in for the dialog's own result, so Accepted here reads to
    // the command as the person confirming the chosen name.
    return static_cast<int>(QDialog::Accepted);
  };
}

// Forces the top byte to 0xFF, which every pixel of a QImage::Format_RGB32 image carries, so a
// colour built with makeArgb compares equal to a grabbed pixel.
QRgb rgbOf(Argb colour) { return colour | 0xFF000000u; }

// Each test gets a freshly built main window, shown and active, plus a temporary directory of its
// own for the files it writes and converts.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before the window exists, so intercepted results such as errorBoxes() count only what
    // this test causes; several tests expect exactly one box after one failure.
    test::resetInterceptions();
    form_ = std::make_unique<TForm1>();
    form_->show();
    // Pointer moves, hover hints, key clicks and tooltips all need a window that is mapped and
    // focused; an ASSERT here ends the test before any of them run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  void TearDown() override {
    // Leaves the pointer outside every window, so no test starts over a button.
    QCursor::setPos(QPoint(799, 599));
    // Lets the events from that move be handled while the window still exists; only then is the
    // window destroyed.
    test::settle();
    form_.reset();
  }

  // Searches every descendant by object name. EXPECT rather than ASSERT, because ASSERT cannot
  // return a value, so a missing name is recorded as a failure and nullptr comes back.
  template <typename T = QWidget>
  T* child(const char* name) const {
    T* found = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // The text of the status bar's panel, where every hint under test appears.
  QString status() const { return child<TStatusBar>("StatusBar1")->panelText(); }
  // The client area as drawn, in client coordinates.
  QImage client() const {
    // grab() renders the client area and its children into a pixmap; converting to RGB32 makes
    // pixel() comparable with rgbOf() and face().
    return child("ClientArea")->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The window's background colour, which every part of a preview box not covered by a picture is
  // expected to show.
  QRgb face() const { return form_->palette().color(QPalette::Window).rgb(); }

  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    // Returns the full path of the written file, ready for open() or a drop.
    return dir_.write(name, bytes);
  }

  // Drives the Open command exactly as a click would, with the dialog confirming `path` under the
  // first filter entry; the call returns only once the command has finished.
  void open(const std::string& path) {
    form_->OpenDialog().setRunner(choose(path));
    form_->Open1Click(nullptr);
  }

  // The same for Convert; Save1Click only shows its dialog once a picture is held, so a source has
  // to be opened first.
  void convert(const std::string& path) {
    form_->SaveDialog().setRunner(choose(path));
    form_->Save1Click(nullptr);
  }

  // A null point means "the centre", which leaves a widget's own (0, 0) unreachable through `at`;
  // settle() then lets enter and hover events update the status bar and tooltips.
  void pointAt(QWidget* widget, QPoint at = {}) {
    QTest::mouseMove(widget, at.isNull() ? widget->rect().center() : at);
    test::settle();
  }

  // Declared before form_, so it is destroyed after the window and the files stay in place while
  // the window still refers to them.
  test::TempDir dir_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindow, IsAFixedWindowCaptionedTarvelloCentredOnThePrimaryScreen) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tarvello"));
  QWidget* clientArea = child("ClientArea");
  // QRect::bottom() is inclusive, hence the +1: the client area begins on the first row below the
  // menu bar.
  EXPECT_EQ(clientArea->size(), QSize(299, 196));
  EXPECT_EQ(clientArea->y(), form_->menuBar()->geometry().bottom() + 1);
  // Equal minimum and maximum sizes leave the window no way to be resized.
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  const Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Compares the frame, decorations included, with the centred position, not the client area.
  EXPECT_EQ(form_->frameGeometry().topLeft(), centredIn(screen, form_->frameGeometry().size()));
}

// Each geometry is relative to the widget's parent, so the buttons are placed inside ToolBar1: 23
// pixels wide each, at x 0, 23, 46 and 69, touching one another.
TEST_F(MainWindow, ComponentsLieWhereTheWindowDescriptionPutsThem) {
  const struct {
    const char* name;
    QRect geometry;
  } layout[] = {
      {"sourceImage", {8, 42, 128, 128}}, {"targetImage", {160, 42, 128, 128}},
      {"Label1", {8, 5, 41, 13}},         {"Label2", {88, 5, 37, 13}},
      {"StatusBar1", {0, 177, 299, 19}},  {"ToolBar1", {0, 0, 299, 29}},
      {"btnOpen", {0, 2, 23, 22}},        {"btnConvert", {23, 2, 23, 22}},
      {"btnInfo", {46, 2, 23, 22}},       {"btnExit", {69, 2, 23, 22}},
  };
  for (const auto& [name, geometry] : layout) {
    EXPECT_EQ(child(name)->geometry(), geometry) << name;
  }
  // Both kind labels lie inside the source preview, which spans x 8 to 135 and y 42 to 169.
  EXPECT_EQ(child("lblSource")->pos(), QPoint(8, 88));
  EXPECT_EQ(child("lblTarget")->pos(), QPoint(88, 88));
  // The toolbar band lies over the two headings.
  QWidget* clientArea = child("ClientArea");
  for (const QPoint heading : {QPoint(10, 10), QPoint(100, 10)}) {
    // childAt() returns the topmost widget under the point, so a heading covered by the toolbar
    // yields the toolbar or one of its buttons.
    QWidget* top = clientArea->childAt(heading);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top == child("ToolBar1") || top->parentWidget() == child("ToolBar1"));
  }
  EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral("Source"));
  EXPECT_TRUE(child<QLabel>("Label2")->font().bold());
}

TEST_F(MainWindow, MenuHasItsAccessKeysSeparatorAndGlyphs) {
  QStringList bar;
  for (QAction* action : form_->menuBar()->actions()) bar << action->text();
  EXPECT_EQ(bar, (QStringList{"&File", "&Help"}));

  QStringList file;
  for (QAction* action : child<QMenu>("File1")->actions()) {
    // A separator has no text, so its object name is listed instead; "N1" marks where it sits.
    file << (action->isSeparator() ? action->objectName() : action->text());
  }
  EXPECT_EQ(file, (QStringList{"&Open", "&Convert", "N1", "&Exit"}));
  EXPECT_EQ(child<QMenu>("Help1")->actions().value(0)->text(), QStringLiteral("&About..."));
  EXPECT_TRUE(child<QAction>("Open1")->shortcut().isEmpty());

  // The glyph order differs from the button order: Convert uses glyph 3, About glyph 1 and Exit
  // glyph 2.
  const TGlyphList& glyphs = form_->MainImageList();
  ASSERT_EQ(glyphs.Count(), 4);
  // Icons are compared by their 16 by 16 renderings, so the test checks the art shown and not
  // whether the same QIcon object is shared.
  const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  const struct {
    const char* action;
    const char* button;
    int glyph;
  } uses[] = {{"Open1", "btnOpen", 0},
              {"Save1", "btnConvert", 3},
              {"About1", "btnInfo", 1},
              {"Exit1", "btnExit", 2}};
  for (const auto& [action, button, glyph] : uses) {
    EXPECT_EQ(picture(child<QAction>(action)->icon()), picture(glyphs.glyph(glyph))) << action;
    EXPECT_EQ(picture(child<QToolButton>(button)->icon()), picture(glyphs.glyph(glyph))) << button;
  }
  // The four glyphs differ and each lets the background through somewhere.
  for (int i = 0; i < 4; ++i) {
    const QImage image = picture(glyphs.glyph(i));
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_TRUE(image.hasAlphaChannel());
    // The bottom-left corner of every glyph is fully transparent.
    EXPECT_EQ(qAlpha(image.pixel(0, 15)), 0) << i;
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(image, picture(glyphs.glyph(j)));
  }
}

TEST_F(MainWindow, EachMenuItemAndItsButtonRunTheSameCommand) {
  int opens = 0;
  // The runner counts each showing and cancels it, so nothing is opened and the window stays as it
  // was.
  form_->OpenDialog().setRunner([&](QFileDialog&) {
    ++opens;
    return static_cast<int>(QDialog::Rejected);
  });
  child<QAction>("Open1")->trigger();
  QTest::mouseClick(child("btnOpen"), Qt::LeftButton);
  EXPECT_EQ(opens, 2);

  // Convert asks for a target only once a picture is held, from the item and the button.
  int saves = 0;
  form_->SaveDialog().setRunner([&](QFileDialog&) {
    ++saves;
    return static_cast<int>(QDialog::Rejected);
  });
  child<QAction>("Save1")->trigger();
  QTest::mouseClick(child("btnConvert"), Qt::LeftButton);
  EXPECT_EQ(saves, 0);
  // openFile() loads without any dialog, giving Convert a picture to work on.
  form_->openFile(QString::fromStdString(
      write("a.bmp", test::bitmapFile24(4, 4, [](int, int) { return 0u; }))));
  child<QAction>("Save1")->trigger();
  QTest::mouseClick(child("btnConvert"), Qt::LeftButton);
  EXPECT_EQ(saves, 2);

  for (const char* about : {"About1", "btnInfo"}) {
    bool shown = false;
    // The About box runs modally and the command blocks until it closes; a zero-delay timer fires
    // inside that modal loop, checks the box while it is up and closes it so the command returns.
    QTimer::singleShot(0, [&] {
      shown = frmAbout != nullptr && frmAbout->isModal() && frmAbout->parentWidget() == form_.get();
      if (frmAbout) frmAbout->close();
    });
    // About1 is a menu action; btnInfo is not found as an action, so it gets a real mouse click.
    if (QAction* action = form_->findChild<QAction*>(QString::fromLatin1(about))) {
      action->trigger();
    } else {
      QTest::mouseClick(child(about), Qt::LeftButton);
    }
    EXPECT_TRUE(shown) << about;
    // Once the command has returned, the global no longer points at a box.
    EXPECT_EQ(frmAbout, nullptr);
  }

  child<QAction>("Exit1")->trigger();
  // Exit hides the window rather than leaving the test without one, so it is shown again to try
  // the button as well.
  EXPECT_FALSE(form_->isVisible());
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  QTest::mouseClick(child("btnExit"), Qt::LeftButton);
  EXPECT_FALSE(form_->isVisible());
  // None of the commands above reported an error.
  EXPECT_TRUE(errorBoxes().empty());
}

TEST_F(MainWindow, EveryAboutCommandMakesAndDestroysABoxOfItsOwn) {
  // A QPointer turns null when its object is deleted, which is how the test sees each box being
  // destroyed.
  std::vector<QPointer<TfrmAbout>> boxes;
  for (int i = 0; i < 2; ++i) {
    QTimer::singleShot(0, [&] {
      boxes.emplace_back(frmAbout);
      if (frmAbout) {
        frmAbout->move(frmAbout->pos() + QPoint(40, 40));
        frmAbout->close();
      }
    });
    form_->About1Click(nullptr);
  }
  ASSERT_EQ(boxes.size(), 2u);
  // Both were destroyed when their command ended.
  EXPECT_TRUE(boxes[0].isNull());
  EXPECT_TRUE(boxes[1].isNull());
  EXPECT_EQ(frmAbout, nullptr);
}

TEST_F(MainWindow, StatusBarShowsTheHintOfTheButtonUnderThePointer) {
  // No hint is shown before the pointer has been anywhere.
  EXPECT_EQ(status(), QString());
  const struct {
    const char* button;
    const char* hint;
  } buttons[] = {
      {"btnOpen", "Open"}, {"btnConvert", "Convert"}, {"btnInfo", "About..."}, {"btnExit", "Exit"}};
  for (const auto& [button, hint] : buttons) {
    pointAt(child(button));
    EXPECT_EQ(status(), QString::fromLatin1(hint)) << button;
  }
  // Elsewhere on the toolbar, over a preview and over the status bar nothing is shown.
  for (const QPoint elsewhere : {QPoint(200, 15), QPoint(60, 100), QPoint(150, 185)}) {
    // Starting each probe over a button puts a hint up first, so the following empty status shows
    // that moving away cleared it rather than that nothing was ever shown.
    pointAt(child("btnExit"));
    pointAt(child("ClientArea"), elsewhere);
    EXPECT_EQ(status(), QString()) << elsewhere.x() << "," << elsewhere.y();
  }
}

TEST_F(MainWindow, MenuHighlightShowsItsHintAndTheSeparatorAndClosingClearIt) {
  QMenuBar* bar = form_->menuBar();
  auto* file = child<QMenu>("File1");
  pointAt(bar, bar->actionGeometry(file->menuAction()).center());
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
  test::settle();
  ASSERT_TRUE(file->isVisible());
  // The title is highlighted while its menu is open.
  EXPECT_EQ(status(), QStringLiteral("File"));
  const struct {
    const char* item;
    const char* hint;
  } items[] = {{"Open1", "Open"}, {"N1", ""}, {"Save1", "Convert"}, {"Exit1", "Exit"}, {"N1", ""}};
  for (const auto& [item, hint] : items) {
    QAction* action = nullptr;
    for (QAction* candidate : file->actions()) {
      if (candidate->objectName() == QLatin1String(item)) action = candidate;
    }
    ASSERT_NE(action, nullptr) << item;
    pointAt(file, file->actionGeometry(action).center());
    EXPECT_EQ(status(), QString::fromLatin1(hint)) << item;
  }

  // The keyboard highlights too, from the first item on; the Help menu's title and item
  // carry their own hints.
  QTest::keyClick(file, Qt::Key_Down);
  EXPECT_EQ(status(), QStringLiteral("Open"));
  QTest::keyClick(file, Qt::Key_Down);
  EXPECT_EQ(status(), QStringLiteral("Convert"));
  QTest::keyClick(file, Qt::Key_Right);
  auto* help = child<QMenu>("Help1");
  test::settle();
  ASSERT_TRUE(help->isVisible());
  // Either text is accepted, since opening Help with Right may or may not highlight its first item
  // at once.
  EXPECT_TRUE(status() == QStringLiteral("Help") || status() == QStringLiteral("About..."));
  pointAt(help, help->actionGeometry(help->actions().value(0)).center());
  EXPECT_EQ(status(), QStringLiteral("About..."));

  // Closing Help closes the whole menu chain, which must clear the hint; afterwards a button's
  // hint still works as before.
  help->close();
  test::settle();
  ASSERT_FALSE(help->isVisible());
  ASSERT_FALSE(file->isVisible());
  EXPECT_EQ(status(), QString());
  pointAt(child("btnConvert"));
  EXPECT_EQ(status(), QStringLiteral("Convert"));
}

TEST_F(MainWindow, TooltipsComeAfterARestAtOnceFromButtonToButtonAndGoAfterAWhile) {
  // The fake clock drives the controller's waits, so timing is stepped exactly rather than slept;
  // advancing to one millisecond short and then one more tests each edge.
  test::FakeTooltipClock clock;
  TooltipController& tips = TApplication::instance().tooltips();
  QWidget* convert = child("btnConvert");
  pointAt(convert);
  clock.advance(TooltipController::kWakeDelayMs - 1);
  EXPECT_EQ(tips.visibleTip(), nullptr);
  clock.advance(1);
  ASSERT_NE(tips.visibleTip(), nullptr);
  EXPECT_EQ(tips.visibleTip()->text(), QStringLiteral("Convert"));
  // Below the pointer by the height of the pointing hand.
  const QPoint pointer = convert->mapToGlobal(convert->rect().center());
  // The tip sits directly below the pointer's spot, lowered by the height of the pointing-hand
  // cursor.
  EXPECT_EQ(tips.visibleTip()->pos(),
            pointer + QPoint(0, pointerHeight(TApplication::instance().HandPoint())));
  EXPECT_EQ(convert->cursor().shape(), Qt::BitmapCursor);
  // The buttons carry a bitmap cursor whose hot spot is at (7, 1).
  EXPECT_EQ(convert->cursor().hotSpot(), QPoint(7, 1));

  // Straight on to the next button: its tooltip at once, for the whole time shown.
  clock.advance(1000);
  pointAt(child("btnInfo"));
  ASSERT_NE(tips.visibleTip(), nullptr);
  EXPECT_EQ(tips.visibleTip()->text(), QStringLiteral("About..."));
  clock.advance(TooltipController::kShowTimeMs - 1);
  EXPECT_NE(tips.visibleTip(), nullptr);
  clock.advance(1);
  EXPECT_EQ(tips.visibleTip(), nullptr);

  // Off the buttons the next tooltip waits again; nothing else in the window has one.
  pointAt(child("sourceImage"));
  clock.advance(10 * TooltipController::kWakeDelayMs);
  EXPECT_EQ(tips.visibleTip(), nullptr);
  pointAt(child("btnOpen"));
  clock.advance(TooltipController::kWakeDelayMs - 1);
  EXPECT_EQ(tips.visibleTip(), nullptr);
  clock.advance(1);
  ASSERT_NE(tips.visibleTip(), nullptr);
  EXPECT_EQ(tips.visibleTip()->text(), QStringLiteral("Open"));
  // Leaving the button takes the tooltip away, and no wait left behind brings it back.
  pointAt(child("ClientArea"), QPoint(200, 15));
  EXPECT_EQ(tips.visibleTip(), nullptr);
  clock.advance(10 * TooltipController::kShowTimeMs);
  EXPECT_EQ(tips.visibleTip(), nullptr);
}

TEST_F(MainWindow, ATooltipWearsTheDesktopsTooltipColoursAndNeverTakesThePointer) {
  test::FakeTooltipClock clock;
  TooltipController& tips = TApplication::instance().tooltips();
  // Colours far from the window's, so a tip filled with the window colour shows.
  QPalette tipColours = QToolTip::palette();
  tipColours.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  tipColours.setColor(QPalette::ToolTipText, QColor(0, 0, 128));
  // The previous palette is restored as soon as the tip is showing, so later tests see the usual
  // colours while this tip keeps the ones it was shown with.
  const QPalette previous = QToolTip::palette();
  QToolTip::setPalette(tipColours);
  pointAt(child("btnOpen"));
  clock.advance(TooltipController::kWakeDelayMs);
  QToolTip::setPalette(previous);
  QLabel* tip = tips.visibleTip();
  ASSERT_NE(tip, nullptr);

  const QImage shown = tip->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int background = 0;
  int text = 0;
  // Inside the one-pixel frame only the tip's two colours, anti-aliased between them.
  for (int y = 1; y < shown.height() - 1; ++y) {
    for (int x = 1; x < shown.width() - 1; ++x) {
      const QRgb pixel = shown.pixel(x, y);
      if (pixel == qRgb(255, 255, 220)) ++background;
      if (pixel == qRgb(0, 0, 128)) ++text;
    }
  }
  // More than half of the whole tip, frame included, must be exactly the tip's background colour.
  EXPECT_GT(background, shown.width() * shown.height() / 2);
  EXPECT_GT(text, 0);

  // Checked on the widget's flags, on its attribute and on its native window, so the tip never
  // takes hover or clicks from the button beneath it.
  EXPECT_TRUE(tip->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
  ASSERT_NE(tip->windowHandle(), nullptr);
  EXPECT_TRUE(tip->windowHandle()->flags() & Qt::WindowTransparentForInput);
}

TEST_F(MainWindow, AFailedOpenEndsInTheErrorBoxAndChangesNothing) {
  const std::string missing = dir_.file("missing.bmp");
  open(missing);
  ASSERT_EQ(errorBoxes().size(), 1u);
  const ErrorBoxRequest& box = errorBoxes().front();
  // The path in quotes, then the system's text for the error, ending with a full stop.
  EXPECT_EQ(box.text.toStdString(),
            "Cannot open file \"" + missing + "\". " + systemErrorText(ENOENT) + ".");
  EXPECT_EQ(box.caption, QStringLiteral("tarvello"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  // The failed open leaves no picture held and no kind label.
  EXPECT_TRUE(form_->state().sourceImage.empty());
  EXPECT_EQ(child<QLabel>("lblSource")->text(), QString());

  // Anything not named .bmp goes the icon way.
  open(write("picture.png", test::bitmapFile24(2, 2, [](int, int) { return 0u; })));
  ASSERT_EQ(errorBoxes().size(), 2u);
  EXPECT_EQ(errorBoxes()[1].text, QStringLiteral("Icon image is not valid."));
}

TEST_F(MainWindow, ABigBitmapShowsItsTopLeftCornerUnscaled) {
  // Red and green encode the pixel's x and y, so each sampled position can only match its own
  // pixel of the bitmap.
  const auto colour = [](int x, int y) {
    return makeArgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x80);
  };
  open(write("big.bmp", test::bitmapFile24(256, 256, colour)));
  ASSERT_TRUE(errorBoxes().empty());
  const QImage shown = client();
  // Samples away from the kind label at (8, 88).
  for (const QPoint p : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127),
                         QPoint(64, 100), QPoint(100, 30)}) {
    EXPECT_EQ(shown.pixel(8 + p.x(), 42 + p.y()), rgbOf(colour(p.x(), p.y())))
        << p.x() << "," << p.y();
  }
  // Just right of and just below the 128 by 128 box the background shows: the 256-pixel picture is
  // cropped, not scaled.
  EXPECT_EQ(shown.pixel(8 + 128, 42 + 10), face());
  EXPECT_EQ(shown.pixel(8 + 10, 42 + 128), face());
  // The result preview is empty until a conversion.
  EXPECT_EQ(shown.pixel(160 + 10, 42 + 10), face());
}

TEST_F(MainWindow, ASmallBitmapLeavesTheRestOfItsBoxToTheBackground) {
  const Argb blue = makeArgb(0, 0, 255);
  open(write("small.bmp", test::bitmapFile24(100, 37, [&](int, int) { return blue; })));
  const QImage shown = client();
  // The 100 by 37 bitmap's last pixel is at (99, 36); the first column and row past it are
  // background.
  EXPECT_EQ(shown.pixel(8 + 99, 42 + 36), rgbOf(blue));
  EXPECT_EQ(shown.pixel(8 + 100, 42), face());
  EXPECT_EQ(shown.pixel(8, 42 + 37), face());
  EXPECT_EQ(shown.pixel(8 + 127, 42 + 127), face());
}

TEST_F(MainWindow, AnIconIsDrawnThroughItsMask) {
  const Argb red = makeArgb(255, 0, 0);
  test::DibImage image(16, 16, 24);
  image.fill(red);
  // Masked black lets the background through; masked white inverts it.
  image.pixel(3, 0, 0).transparent(3, 0);
  image.pixel(5, 0, makeArgb(255, 255, 255)).transparent(5, 0);
  open(write("small.ico", test::IcoBuilder().image(image).build()));
  ASSERT_TRUE(errorBoxes().empty());
  const QImage shown = client();
  EXPECT_EQ(shown.pixel(8, 42), rgbOf(red));
  EXPECT_EQ(shown.pixel(8 + 15, 42 + 15), rgbOf(red));
  EXPECT_EQ(shown.pixel(8 + 3, 42), face());
  // The inverse of the face colour with full alpha: a face of 0xFFF0F0F0 gives 0xFF0F0F0F.
  EXPECT_EQ(shown.pixel(8 + 5, 42), (~face() & 0x00FFFFFFu) | 0xFF000000u);
  EXPECT_EQ(shown.pixel(8 + 16, 42), face());
  EXPECT_EQ(shown.pixel(8, 42 + 16), face());
}

TEST_F(MainWindow, KindLabelsAreDrawnOverTheSourcePictureOnly) {
  const Argb green = makeArgb(0, 255, 0);
  open(write("green.bmp", test::bitmapFile24(128, 128, [&](int, int) { return green; })));
  // Converting to an .ico name makes the result an icon, so the target label reads Icon.
  convert(dir_.file("green.ico"));
  ASSERT_TRUE(errorBoxes().empty());
  auto* source = child<QLabel>("lblSource");
  auto* target = child<QLabel>("lblTarget");
  EXPECT_EQ(source->text(), QStringLiteral("Bitmap"));
  EXPECT_EQ(target->text(), QStringLiteral("Icon"));
  EXPECT_EQ(source->pos(), QPoint(8, 88));
  EXPECT_EQ(target->pos(), QPoint(88, 88));
  // The source label is sized to its text.
  EXPECT_EQ(source->size(), source->sizeHint());

  const QImage shown = client();
  // Both labels lie over the all-green source picture, so within each label's rectangle any
  // non-green pixel belongs to the letters.
  for (const QLabel* label : {source, target}) {
    int text = 0;
    int picture = 0;
    const QRect r = label->geometry();
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x)
        (shown.pixel(x, y) == rgbOf(green) ? picture : text)++;
    }
    // The letters are drawn, and around them the picture shows through.
    EXPECT_GT(text, 10) << label->objectName().toStdString();
    EXPECT_GT(picture, text) << label->objectName().toStdString();
  }
  // The result preview holds the converted picture with nothing over it.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x)
      ASSERT_EQ(shown.pixel(160 + x, 42 + y), rgbOf(green)) << x << "," << y;
  }
}

TEST_F(MainWindow, GlyphsAndTheProgramIconHaveArtOfTheirOwnForDoubleDensity) {
  // A nearest-neighbour doubling; a double-density rendering that differs from it shows separately
  // drawn art rather than an upscaled copy.
  const auto doubled = [](const QImage& image) {
    return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  };
  const TGlyphList& glyphs = form_->MainImageList();
  for (int i = 0; i < glyphs.Count(); ++i) {
    const QImage single = glyphs.glyph(i).pixmap(QSize(16, 16), 1.0).toImage();
    const QImage dense = glyphs.glyph(i).pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(single.size(), QSize(16, 16)) << i;
    ASSERT_EQ(dense.size(), QSize(32, 32)) << i;
    EXPECT_NE(dense.convertToFormat(QImage::Format_ARGB32),
              doubled(single).convertToFormat(QImage::Format_ARGB32))
        << i;
  }
  // The program icon is checked at 18 pixels, giving 36 at double density.
  const QIcon& icon = TApplication::instance().Icon();
  const QImage single = icon.pixmap(QSize(18, 18), 1.0).toImage();
  const QImage dense = icon.pixmap(QSize(18, 18), 2.0).toImage();
  EXPECT_EQ(single.size(), QSize(18, 18));
  ASSERT_EQ(dense.size(), QSize(36, 36));
  EXPECT_NE(dense.convertToFormat(QImage::Format_ARGB32),
            doubled(single).convertToFormat(QImage::Format_ARGB32));
}

// Device pixels to each of the window's own.
struct Density {
  double ratio;
  // The suffix of each generated test name and what PrintTo shows.
  const char* name;
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Density& density, std::ostream* out) { *out << density.name; }

class MainWindowAtDensity : public MainWindow, public ::testing::WithParamInterface<Density> {};

TEST_P(MainWindowAtDensity, APictureIsShownAtItsOwnSizeInDevicePixels) {
  // Four quadrants, so a magnified corner and a scaled-down whole both show.
  const auto quadrant = [](int x, int y) {
    static const Argb colours[2][2] = {{makeArgb(255, 0, 0), makeArgb(0, 160, 0)},
                                       {makeArgb(0, 0, 255), makeArgb(255, 255, 0)}};
    // Rows are chosen by y and columns by x, each flipping at 128.
    return colours[y >= 128][x >= 128];
  };
  open(write("quadrants.bmp", test::bitmapFile24(256, 256, quadrant)));
  ASSERT_TRUE(errorBoxes().empty());
  const double ratio = GetParam().ratio;
  // Renders the widget at `ratio` device pixels per logical pixel.
  const QImage shown = test::paintedAt(child("sourceImage"), ratio);
  // The box is 128 logical pixels: 128 device pixels at 1, 160 at 1.25, 256 at 2. Each device
  // pixel must equal the bitmap pixel at the same coordinates, so at 1.25 columns 128 to 159 show
  // the green quadrant and at 2 the whole picture shows.
  const int side = static_cast<int>(std::ceil(128 * ratio));
  ASSERT_EQ(shown.size(), QSize(side, side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      ASSERT_EQ(shown.pixel(x, y), rgbOf(quadrant(x, y))) << x << "," << y;
    }
  }
}

TEST_P(MainWindowAtDensity, TheToolbarsEdgesAndTheStatusPanelsFrameArePainted) {
  const double ratio = GetParam().ratio;
  const QPalette& colours = form_->palette();
  const QImage toolbar = test::paintedAt(child("ToolBar1"), ratio);
  // A 299-pixel toolbar at 1.25 is 373.75 device pixels, rounded to 374.
  const int width = static_cast<int>(std::round(child("ToolBar1")->width() * ratio));
  // The band's last device row, its edges rounded to device pixels.
  const int bottom = static_cast<int>(std::round(child("ToolBar1")->height() * ratio)) - 1;
  // The etched lines at the top and the bottom: dark over light, each all across.
  const struct {
    int row;
    QPalette::ColorRole role;
  } lines[] = {{0, QPalette::Dark}, {bottom, QPalette::Light}};
  for (const auto& [row, role] : lines) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(toolbar.pixel(x, row), colours.color(role).rgb()) << "row " << row << " x " << x;
    }
  }

  // The panel's sunken edge: dark at its top and left, light at its bottom and right, to
  // its last device row and column (the corners where dark and light meet aside).
  auto* panel = child("StatusBar1")->findChild<QLabel*>(QStringLiteral("Panel0"));
  ASSERT_NE(panel, nullptr);
  const QImage frame = test::paintedAt(panel, ratio);
  const int lastRow = static_cast<int>(std::round(panel->height() * ratio)) - 1;
  const int lastColumn = static_cast<int>(std::round(panel->width() * ratio)) - 1;
  const QRgb dark = colours.color(QPalette::Dark).rgb();
  const QRgb light = colours.color(QPalette::Light).rgb();
  // Starting and stopping two pixels in from each end keeps the corners, where the two colours
  // meet, out of the check.
  for (int x = 2; x < lastColumn - 2; ++x) {
    ASSERT_EQ(frame.pixel(x, 0), dark) << x;
    ASSERT_EQ(frame.pixel(x, lastRow), light) << x;
  }
  for (int y = 2; y < lastRow - 2; ++y) {
    ASSERT_EQ(frame.pixel(0, y), dark) << y;
    ASSERT_EQ(frame.pixel(lastColumn, y), light) << y;
  }

  // In the whole window too, where at 1.25 the panel's corner falls between device rows:
  // the device pixels a control covers are those whose centres lie within it.
  const QImage window = test::paintedAt(form_.get(), ratio);
  // The first device pixel whose centre lies at or beyond `edge`: at 1.25 an edge at 177 gives
  // floor(221.75) = 221.
  const auto covered = [ratio](int edge) {
    return static_cast<int>(std::floor(edge * ratio + 0.5));
  };
  const QRect panelInWindow(panel->mapTo(form_.get(), QPoint(0, 0)), panel->size());
  const QRect toolbarInWindow(child("ToolBar1")->mapTo(form_.get(), QPoint(0, 0)),
                              child("ToolBar1")->size());
  // QRect::right() and bottom() are inclusive, so +1 gives the far edge; mapping it back and
  // taking one off gives the last covered device pixel.
  for (int x = covered(panelInWindow.left()) + 2; x < covered(panelInWindow.right() + 1) - 2; ++x) {
    ASSERT_EQ(window.pixel(x, covered(panelInWindow.top())), dark) << x;
    ASSERT_EQ(window.pixel(x, covered(panelInWindow.bottom() + 1) - 1), light) << x;
  }
  for (int x = 0; x < covered(toolbarInWindow.right() + 1); ++x) {
    ASSERT_EQ(window.pixel(x, covered(toolbarInWindow.top())), dark) << x;
    ASSERT_EQ(window.pixel(x, covered(toolbarInWindow.bottom() + 1) - 1), light) << x;
  }
}

// Test names may hold only letters, digits and underscores, hence "x1_25" for 1.25.
INSTANTIATE_TEST_SUITE_P(Ratios, MainWindowAtDensity,
                         ::testing::Values(Density{1.0, "x1"}, Density{1.25, "x1_25"},
                                           Density{2.0, "x2"}),
                         [](const ::testing::TestParamInfo<Density>& entry) {
                           return std::string(entry.param.name);
                         });

TEST_F(MainWindow, WorkStartsUnderTheWaitCursorOnARepaintedWindowAndTakesNoOtherCommand) {
  const std::string source =
      write("work.bmp", test::bitmapFile24(64, 64, [](int, int) { return makeArgb(9, 9, 9); }));
  open(source);
  ASSERT_TRUE(errorBoxes().empty());

  // Paints of the window after its dialog has closed.
  struct PaintCounter : QObject {
    bool dialogClosed = false;
    int paints = 0;
    // Counts paints only once the dialog has been dismissed and returns false, so the client area
    // still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
      if (dialogClosed && event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  child("ClientArea")->installEventFilter(&counter);
  const std::string target = dir_.file("work.ico");
  // The flag is raised while the dialog is "closing", so every counted paint comes after the
  // dialog and before or during the work.
  form_->SaveDialog().setRunner([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(target));
    counter.dialogClosed = true;
    return static_cast<int>(QDialog::Accepted);
  });

  int works = 0;
  int opensAsked = 0;
  Qt::CursorShape pointer = Qt::ArrowCursor;
  int paintsBefore = 0;
  form_->OpenDialog().setRunner([&](QFileDialog&) {
    ++opensAsked;
    return static_cast<int>(QDialog::Rejected);
  });
  // The hook runs just before the conversion work: it records the cursor and the paints so far,
  // then asks for three more commands while the first is under way.
  form_->setBeforeWork([&] {
    ++works;
    pointer =
        QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    paintsBefore = counter.paints;
    // Commands asked for while the work runs (a dropped file comes in through the event
    // loop) are not started.
    form_->Open1Click(nullptr);
    form_->openFile(QString::fromStdString(source));
    form_->Save1Click(nullptr);
  });
  form_->Save1Click(nullptr);
  form_->setBeforeWork(nullptr);

  EXPECT_EQ(works, 1);
  EXPECT_EQ(pointer, Qt::WaitCursor);
  // At least one paint between the dialog closing and the work starting: the window is redrawn
  // before it goes busy.
  EXPECT_GT(paintsBefore, 0);
  // Open1Click, asked for during the work, never reached its dialog.
  EXPECT_EQ(opensAsked, 0);
  EXPECT_TRUE(errorBoxes().empty());
  // The one conversion did finish and its result is shown.
  EXPECT_EQ(child<QLabel>("lblTarget")->text(), QStringLiteral("Icon"));
  // Afterwards the pointer is the window's own again and commands run.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form_->busy());
  // Once the work is over, Open runs again and reaches its dialog.
  form_->Open1Click(nullptr);
  EXPECT_EQ(opensAsked, 1);

  // A cancelled dialog starts no work: no wait cursor.
  form_->setBeforeWork([&] { ++works; });
  form_->Open1Click(nullptr);
  EXPECT_EQ(works, 1);
  // A dropped file has no dialog: its work starts at once, under the wait cursor too.
  form_->setBeforeWork([&] {
    ++works;
    pointer =
        QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
  });
  // Reset, so the next check can only pass if this drop's work set the wait cursor.
  pointer = Qt::ArrowCursor;
  form_->openFile(QString::fromStdString(source));
  EXPECT_EQ(works, 2);
  EXPECT_EQ(pointer, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Cleared before the locals its lambda captures by reference go out of scope.
  form_->setBeforeWork(nullptr);
}

TEST_F(MainWindow, AltAloneTakesTheKeyboardToTheFirstTitleAndBack) {
  QMenuBar* bar = form_->menuBar();
  auto* file = child<QMenu>("File1");
  const auto alt = [&] {
    // A press and release of Alt alone, with no other key between.
    QTest::keyClick(form_.get(), Qt::Key_Alt, Qt::AltModifier);
    test::settle();
  };
  ASSERT_EQ(bar->activeAction(), nullptr);
  alt();
  // The first title is highlighted, its menu still closed; the arrows move along.
  EXPECT_EQ(bar->activeAction(), file->menuAction());
  EXPECT_FALSE(file->isVisible());
  EXPECT_TRUE(bar->hasFocus());
  // With the bar highlighted, Right moves the highlight along without opening a menu.
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(bar->activeAction(), child<QMenu>("Help1")->menuAction());
  // Alt again gives the keyboard back.
  alt();
  EXPECT_EQ(bar->activeAction(), nullptr);
  // Down opens the highlighted title's menu.
  alt();
  QTest::keyClick(bar, Qt::Key_Down);
  test::settle();
  EXPECT_TRUE(file->isVisible());
  // Closed so the open menu does not carry over into the next test.
  file->close();
}

TEST_F(MainWindow, F10OpensTheFirstMenuAndClosesItAgain) {
  QMenuBar* bar = form_->menuBar();
  auto* file = child<QMenu>("File1");
  QTest::keyClick(form_.get(), Qt::Key_F10);
  test::settle();
  ASSERT_TRUE(file->isVisible());
  EXPECT_EQ(bar->activeAction(), file->menuAction());
  // The menu has the keyboard: Down highlights its first item.
  QTest::keyClick(file, Qt::Key_Down);
  EXPECT_EQ(file->activeAction(), child<QAction>("Open1"));
  // F10 with the menu open closes it.
  QTest::keyClick(file, Qt::Key_F10);
  test::settle();
  EXPECT_FALSE(file->isVisible());
}

TEST(StatusBarFont, IsTheDesktopsStatusBarFontNotTheWindows) {
  // Not built on the fixture, so interceptions are reset here.
  test::resetInterceptions();
  const QFont previous = QApplication::font("QStatusBar");
  // A font set for QStatusBar just before the window is built and restored just after, so the
  // panel can only carry it if it took the font while being constructed.
  QApplication::setFont(QFont(QStringLiteral("Comic Neue"), 11), "QStatusBar");
  TForm1 form;
  QApplication::setFont(previous, "QStatusBar");
  auto* panel = form.findChild<QLabel*>(QStringLiteral("Panel0"));
  ASSERT_NE(panel, nullptr);
  // QFontInfo reports the family actually used, not just the one asked for.
  EXPECT_EQ(QFontInfo(panel->font()).family(), QStringLiteral("Comic Neue"));
  EXPECT_EQ(panel->font().pointSize(), 11);
  EXPECT_FALSE(panel->font().bold());
  // The window's other texts keep the window's font.
  EXPECT_EQ(QFontInfo(form.findChild<QLabel*>(QStringLiteral("Label1"))->font()).family(),
            QStringLiteral("Liberation Sans"));
}

// A drop of the given URLs on the window; true when the window took it.
bool drop(QWidget* window, const QList<QUrl>& urls) {
  // Lives on the stack for the whole call, so both events refer to valid data.
  QMimeData data;
  data.setUrls(urls);
  const QPointF at(150, 100);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  // Like a real drag, the drop is only sent once the enter event has been accepted; a refused
  // enter means the window did not take it.
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &dropped);
  // Lets whatever the drop started finish before the caller checks its results.
  test::settle();
  return dropped.isAccepted();
}

TEST_F(MainWindow, ADroppedFileOpensAsOpenWouldOpenIt) {
  const Argb blue = makeArgb(0, 0, 255);
  const std::string bitmap =
      write("dropped.bmp", test::bitmapFile24(20, 20, [&](int, int) { return blue; }));
  ASSERT_TRUE(drop(form_.get(), {QUrl::fromLocalFile(QString::fromStdString(bitmap))}));
  EXPECT_EQ(child<QLabel>("lblSource")->text(), QStringLiteral("Bitmap"));
  EXPECT_EQ(client().pixel(8 + 19, 42 + 19), rgbOf(blue));
  // After one bitmap drop exactly one entry is held.
  EXPECT_EQ(form_->ImageList().Count(), 1);

  // An opaque green 16 by 16 icon with every mask bit clear.
  const std::string icon = write("dropped.ico", test::iconFile32(
                                                    16, 16, [](int, int) { return 0xFF00FF00u; },
                                                    [](int, int) { return false; }));
  ASSERT_TRUE(drop(form_.get(), {QUrl::fromLocalFile(QString::fromStdString(icon))}));
  EXPECT_EQ(child<QLabel>("lblSource")->text(), QStringLiteral("Icon"));

  // Anything else goes the icon way and fails as Open would.
  const std::string text = write("notes.txt", {'h', 'e', 'l', 'l', 'o', '!', '!'});
  ASSERT_TRUE(drop(form_.get(), {QUrl::fromLocalFile(QString::fromStdString(text))}));
  ASSERT_EQ(errorBoxes().size(), 1u);
  EXPECT_EQ(errorBoxes()[0].text, QStringLiteral("Icon image is not valid."));
  // The failed drop leaves the previous kind label in place.
  EXPECT_EQ(child<QLabel>("lblSource")->text(), QStringLiteral("Icon"));

  // Two files, or something that is not a file, are not taken.
  EXPECT_FALSE(drop(form_.get(), {QUrl::fromLocalFile(QString::fromStdString(bitmap)),
                                  QUrl::fromLocalFile(QString::fromStdString(icon))}));
  EXPECT_FALSE(drop(form_.get(), {QUrl(QStringLiteral("https://tarvello.example.org/a.bmp"))}));
  // Refused drops raise no error box; the count is still the one from the text file.
  EXPECT_EQ(errorBoxes().size(), 1u);
}

}  // namespace
}  // namespace tarvello
