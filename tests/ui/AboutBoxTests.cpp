// The About box: its frame, texts and fonts, the links and their hints, the keys that do
// not close it, and the logo as drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "UiTesting.h"
#include "graphics/Display.h"
#include "base/Errors.h"
#include "ui/Controls.h"
#include "ui/FAbout.h"
#include "ui/Placement.h"
#include "ui/Tooltips.h"
#include "ui/Unit1.h"

namespace tarvello {
namespace {

using test::openedLinks;

// Text reads well from this contrast ratio on (the accessibility guidelines' level AA).
constexpr double kReadableContrastForTests = 4.5;

class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetInterceptions();
    form_ = std::make_unique<TForm1>();
    form_->show();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a main
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    box_ = std::make_unique<TfrmAbout>(form_.get());
  }

  // Shows the box by itself, so the pointer reaches it rather than the window beneath.
  void showBoxAlone() {
    // Hiding the main window first means pointer moves and clicks at the box's coordinates cannot
    // land on the window beneath it.
    form_->hide();
    showBox();
  }

  void TearDown() override {
    // Parks the pointer at a fixed point away from the box and lets pending events run before the
    // windows go, so the next test does not begin with hover or hint state left over.
    QCursor::setPos(QPoint(799, 599));
    test::settle();
    // The box was made with the main window as its argument and is destroyed first, in reverse
    // order of creation.
    box_.reset();
    form_.reset();
  }

  // The ASSERTs here return only from this helper, not from the calling test, so a caller carries
  // on after a failed show; callers that must stop need their own check.
  void showBox() {
    box_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box_.get()));
    box_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box_.get()));
  }

  // Finds a child of the box by object name, typed as T (QWidget by default); a miss is recorded
  // with the name, and nullptr is still returned to the caller.
  template <typename T = QWidget>
  T* child(const char* name) const {
    T* found = box_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Reads the box's own status bar panel; the main window has a bar of the same name, which tests
  // reach through form_ instead.
  QString status() const { return child<TStatusBar>("StatusBar1")->panelText(); }

  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TfrmAbout> box_;
};

TEST_F(AboutBox, IsAFixedDialogCentredOverTheMainWindow) {
  showBox();
  EXPECT_EQ(box_->windowTitle(), QStringLiteral("About..."));
  // Equal minimum and maximum sizes pin the box at 372 by 152, so it cannot be resized.
  EXPECT_EQ(box_->size(), QSize(372, 152));
  EXPECT_EQ(box_->minimumSize(), box_->maximumSize());
  const Qt::WindowFlags flags = box_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(box_->frameGeometry().topLeft(),
            centredIn(form_->frameGeometry(), box_->frameGeometry().size()));
  // 133 + 19 = 152, so the status bar fills the box down to its bottom edge.
  EXPECT_EQ(child("StatusBar1")->geometry(), QRect(0, 133, 372, 19));
  // 248 + 122 = 370 and 8 + 125 = 133: the logo control ends two pixels short of the right edge
  // and meets the status bar's top.
  EXPECT_EQ(child("imgQuesh")->geometry(), QRect(248, 8, 122, 125));
  // No icon shows in its frame: the one it carries is wholly transparent.
  const QImage icon = box_->windowIcon().pixmap(16, 16).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 0);
}

TEST_F(AboutBox, NamesTheProgramAndItsMakerInTheTitleFont) {
  // An entry whose `at` is a default QPoint is the null point, and its position is then left
  // unchecked.
  const struct {
    const char* name;
    const char* text;
    QPoint at;
    QColor colour;
  } labels[] = {
      {"lblShutDown", "Tarvello 2.1", {8, 4}, QColor(0, 0, 255)},
      {"Label2", "Freeware by", {8, 29}, QColor(0, 0, 0)},
      // Its place follows the end of the credit line, wherever the face puts it.
      {"lblQuesh", "Quesh Soft", {}, QColor(0, 0, 255)},
  };
  for (const auto& [name, text, at, colour] : labels) {
    auto* label = child<QLabel>(name);
    EXPECT_EQ(label->text(), QString::fromLatin1(text)) << name;
    if (!at.isNull()) {
      EXPECT_EQ(label->pos(), at) << name;
    }
    // Each label is exactly its size hint, so its size follows the face actually drawn rather than
    // fixed numbers.
    EXPECT_EQ(label->size(), label->sizeHint()) << name;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), colour) << name;
    EXPECT_EQ(label->font().family(), QStringLiteral("Comic Sans MS"));
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_TRUE(label->font().bold());
    // Where the face is missing, its substitute is drawn.
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Comic Neue")) << name;
  }
  EXPECT_EQ(QFontInfo(box_->font()).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(QFontInfo(form_->font()).family(), QStringLiteral("Liberation Sans"));
}

// The columns of `image` within `area` where anything but `background` was painted.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area, QRgb background) {
  // Both stay -1 when the area holds no ink, which callers must rule out before doing arithmetic
  // with them.
  int first = -1;
  int last = -1;
  // Columns run left to right, and each column stops at its first ink pixel; ink only in columns
  // 10 and 12 gives {10, 12}.
  for (int x = area.left(); x <= area.right(); ++x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (image.pixel(x, y) != background) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

TEST_F(AboutBox, TheCreditLineLeadsIntoTheMakersName) {
  auto* credit = child<QLabel>("Label2");
  auto* maker = child<QLabel>("lblQuesh");
  EXPECT_EQ(maker->y(), 29);
  const QImage shown = test::paintedAt(box_.get(), 1.0);
  const QRgb background = box_->palette().color(QPalette::Window).rgb();
  const auto [creditStart, creditEnd] = inkColumns(shown, credit->geometry(), background);
  const auto [makerStart, makerEnd] = inkColumns(shown, maker->geometry(), background);
  // These ASSERTs keep the -1 sentinels out of the gap arithmetic below.
  ASSERT_GE(creditEnd, 0);
  ASSERT_GE(makerStart, 0);
  // About a space's width between "by" and the name, as with the described face.
  const int gap = makerStart - creditEnd - 1;
  EXPECT_GE(gap, 4);
  EXPECT_LE(gap, 14);
  // Still clear of the logo.
  EXPECT_LT(makerEnd, child("imgQuesh")->x());
}

// Relative luminance and contrast ratio as the web's accessibility guidelines give them.
double relativeLuminance(QRgb colour) {
  // Linearises one 8-bit channel: 255 gives 1.0 and 0 gives 0, with a straight segment at or below
  // 0.04045.
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so white has luminance 1 and black 0.
  return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
         0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and any colour against itself gives 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast to `background` of any pixel of `image` within `area`.
double strongestContrast(const QImage& image, const QRect& area, QRgb background) {
  // Starting from 1.0, the background's ratio with itself, an area with no differing pixels scores
  // 1.0 and fails a 4.5 check.
  double best = 1.0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x)
      best = std::max(best, contrast(image.pixel(x, y), background));
  }
  return best;
}

// A dark desktop palette of the kind dark themes give: its own link colour reads poorly
// on its window colour (3.1:1).
QPalette darkPalette() {
  QPalette dark;
  const QColor window(53, 53, 53);
  const QColor text(230, 230, 230);
  // Roles not listed keep the default QPalette's colours.
  for (const auto& [role, colour] :
       {std::pair{QPalette::Window, window}, std::pair{QPalette::WindowText, text},
        std::pair{QPalette::Base, QColor(35, 35, 35)}, std::pair{QPalette::Text, text},
        std::pair{QPalette::Button, window}, std::pair{QPalette::ButtonText, text},
        std::pair{QPalette::Light, QColor(90, 90, 90)},
        std::pair{QPalette::Midlight, QColor(70, 70, 70)},
        std::pair{QPalette::Dark, QColor(25, 25, 25)}, std::pair{QPalette::Mid, QColor(40, 40, 40)},
        std::pair{QPalette::Shadow, QColor(0, 0, 0)},
        std::pair{QPalette::Link, QColor(42, 130, 218)},
        std::pair{QPalette::Highlight, QColor(42, 130, 218)},
        std::pair{QPalette::HighlightedText, QColor(0, 0, 0)}}) {
    dark.setColor(role, colour);
  }
  return dark;
}

TEST_F(AboutBox, OnADarkPaletteEveryTextOfTheBoxAndTheWindowReadsAndOnALightOneKeepsItsColours) {
  // The light palette is saved so that it can be restored at the end, for the later checks and for
  // the other tests.
  const QPalette light = QApplication::palette();
  // The desktop turns dark while both windows are up.
  QApplication::setPalette(darkPalette());
  test::settle();
  // Panel texts are set so that each status bar shows a non-empty text that gets counted below.
  child<TStatusBar>("StatusBar1")->setPanelText(QStringLiteral("mailto:support@quesh.example.org"));
  form_->findChild<TStatusBar*>(QStringLiteral("StatusBar1"))->setPanelText(QStringLiteral("Open"));
  for (QWidget* window : {static_cast<QWidget*>(form_.get()), static_cast<QWidget*>(box_.get())}) {
    const QRgb background = window->palette().color(QPalette::Window).rgb();
    const QImage shown = test::paintedAt(window, 1.0);
    int texts = 0;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
      // Texts that show: not empty, and not beneath another control (the main window's
      // headings lie under its toolbar).
      if (label->text().isEmpty() || !label->isVisibleTo(window)) continue;
      const QPoint middle = label->mapTo(window, label->rect().center());
      // childAt at the label's centre must return the label itself; a label covered there by
      // another control is skipped.
      if (window->childAt(middle) != label) continue;
      ++texts;
      const std::string name = label->objectName().toStdString();
      // The colour the palette assigns the label and the strongest pixel actually painted inside
      // it must both reach 4.5.
      EXPECT_GE(contrast(label->palette().color(label->foregroundRole()).rgb(), background),
                kReadableContrastForTests)
          << name;
      const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
      EXPECT_GE(strongestContrast(shown, area, background), kReadableContrastForTests) << name;
    }
    // The box's three lines and its panel; the window's panel (its headings lie under the
    // toolbar, and its kind labels are empty with nothing open).
    EXPECT_EQ(texts, window == form_.get() ? 1 : 4);
  }
  // The menu bar is painted on its own and measured against the main window's window colour.
  const QImage menu = test::paintedAt(form_->menuBar(), 1.0);
  EXPECT_GE(strongestContrast(menu, menu.rect(), form_->palette().color(QPalette::Window).rgb()),
            kReadableContrastForTests);

  // Back on the light palette, the labels return to their design colours, so the box follows
  // palette changes in both directions.
  QApplication::setPalette(light);
  test::settle();
  EXPECT_EQ(child<QLabel>("lblShutDown")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(child<QLabel>("Label2")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(child<QLabel>("lblQuesh")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST_F(AboutBox, ABoxMadeOnADarkPaletteReadsToo) {
  const QPalette light = QApplication::palette();
  QApplication::setPalette(darkPalette());
  // Unlike the test above, the dark palette is in place before the box is made, and the box is
  // never shown.
  TfrmAbout box(form_.get());
  const QRgb background = box.palette().color(QPalette::Window).rgb();
  for (const char* name : {"lblShutDown", "Label2", "lblQuesh"}) {
    const auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr);
    const QColor colour = label->palette().color(QPalette::WindowText);
    EXPECT_GE(contrast(colour.rgb(), background), kReadableContrastForTests) << name;
  }
  // The links stay a blue, only lighter.
  const QColor link =
      box.findChild<QLabel*>(QStringLiteral("lblShutDown"))->palette().color(QPalette::WindowText);
  EXPECT_GT(link.blue(), link.red());
  QApplication::setPalette(light);
}

TEST_F(AboutBox, LinksOpenTheirTargetsAndTheBoxStaysOpen) {
  showBoxAlone();
  // The repeated click expects a second entry: every click opens its target again.
  QTest::mouseClick(child("lblShutDown"), Qt::LeftButton);
  QTest::mouseClick(child("lblShutDown"), Qt::LeftButton);
  QTest::mouseClick(child("lblQuesh"), Qt::LeftButton);
  QTest::mouseClick(child("imgQuesh"), Qt::LeftButton);
  // The credit line and the empty parts of the box are no links.
  QTest::mouseClick(child("Label2"), Qt::LeftButton);
  // (200, 100) lies in an empty part of the box, clear of every label and of the logo.
  QTest::mouseClick(box_.get(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(openedLinks(), (std::vector<QUrl>{QUrl(QStringLiteral("https://tarvello.example.org/")),
                                              QUrl(QStringLiteral("https://tarvello.example.org/")),
                                              QUrl(QStringLiteral("mailto:info@quesh.example.org")),
                                              QUrl(QStringLiteral("https://quesh.example.org/"))}));
  EXPECT_TRUE(box_->isVisible());
  EXPECT_TRUE(test::errorBoxes().empty());
}

TEST_F(AboutBox, StatusBarShowsALinksHintOnlyWhileThePointerIsOverIt) {
  showBoxAlone();
  EXPECT_EQ(status(), QString());
  const struct {
    const char* control;
    const char* hint;
  } controls[] = {
      {"lblShutDown", "https://tarvello.example.org/"},
      {"Label2", ""},
      {"lblQuesh", "mailto:support@quesh.example.org"},
      {"imgQuesh", "https://quesh.example.org/"},
  };
  for (const auto& [control, hint] : controls) {
    QTest::mouseMove(child(control));
    // Settling after each move lets the hover events reach the box before its panel is read.
    test::settle();
    EXPECT_EQ(status(), QString::fromLatin1(hint)) << control;
  }
  QTest::mouseMove(box_.get(), QPoint(200, 100));
  test::settle();
  EXPECT_EQ(status(), QString());
  // The main window's status bar is not where the box's hints go.
  EXPECT_EQ(form_->findChild<TStatusBar*>(QStringLiteral("StatusBar1"))->panelText(), QString());

  for (const char* link : {"lblShutDown", "lblQuesh", "imgQuesh"}) {
    EXPECT_TRUE(showsHint(child(link))) << link;
    // Link controls carry a bitmap cursor of their own rather than one of the standard shapes.
    EXPECT_EQ(child(link)->cursor().shape(), Qt::BitmapCursor) << link;
  }
  EXPECT_FALSE(showsHint(child("Label2")));
  // The fake clock is advanced by hand, so the tip appears after exactly kWakeDelayMs of simulated
  // time, with no real waiting.
  test::FakeTooltipClock clock;
  QTest::mouseMove(child("lblQuesh"));
  clock.advance(TooltipController::kWakeDelayMs);
  TooltipController& tips = TApplication::instance().tooltips();
  ASSERT_NE(tips.visibleTip(), nullptr);
  EXPECT_EQ(tips.visibleTip()->text(), QStringLiteral("mailto:support@quesh.example.org"));
}

TEST_F(AboutBox, EscapeEnterAndOtherKeysLeaveItOpenWhileCloseClosesIt) {
  bool stillOpen = false;
  // exec() blocks in its own event loop, so the keys are sent from a zero-delay timer that fires
  // inside that loop; the close is what lets exec() return.
  QTimer::singleShot(0, [&] {
    for (const Qt::Key key :
         {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A}) {
      QTest::keyClick(box_.get(), key);
    }
    // Recorded before the close, after every key has been delivered.
    stillOpen = box_->isVisible();
    box_->close();
  });
  box_->exec();
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(box_->isVisible());
}

TEST_F(AboutBox, LogoIsDecodedOnFirstPaintAndDrawnAtItsOwnSize) {
  // The logo is decoded only when first painted; grab() below is what paints it.
  EXPECT_FALSE(box_->logo().decoded());
  const QImage shown = box_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(box_->logo().decoded());
  // An independent decode from the same stream serves as the reference picture.
  JpegLogo fresh(test::logoStream());
  const QImage logo = toImage(fresh.picture(32)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(logo.size(), QSize(120, 123));
  // Sampled every 7 pixels; row 122 falls off that step, so the far corner gets its own check
  // below.
  for (int y = 0; y < 123; y += 7) {
    for (int x = 0; x < 120; x += 7)
      ASSERT_EQ(shown.pixel(248 + x, 8 + y), logo.pixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(shown.pixel(248 + 119, 8 + 122), logo.pixel(119, 122));
  // Two columns and two rows of the box are left to the background.
  const QRgb background = box_->palette().color(QPalette::Window).rgb();
  // The 120 by 123 logo starts at (248, 8), so columns 368 and 369 and rows 131 and 132 of its 122
  // by 125 control stay background.
  for (int y = 8; y < 8 + 125; ++y) {
    EXPECT_EQ(shown.pixel(368, y), background);
    EXPECT_EQ(shown.pixel(369, y), background);
  }
  for (int x = 248; x < 248 + 122; ++x) {
    EXPECT_EQ(shown.pixel(x, 131), background);
    EXPECT_EQ(shown.pixel(x, 132), background);
  }
}

class AboutBoxAtDensity : public AboutBox, public ::testing::WithParamInterface<double> {};

TEST_P(AboutBoxAtDensity, TheLogoIsDrawnAtItsOwnSizeInDevicePixels) {
  const double ratio = GetParam();
  const QImage shown = test::paintedAt(child("imgQuesh"), ratio);
  // The control's size is scaled and rounded up; at 1.25 that gives ceil(152.5) = 153 by
  // ceil(156.25) = 157.
  ASSERT_EQ(shown.size(), QSize(static_cast<int>(std::ceil(122 * ratio)),
                                static_cast<int>(std::ceil(125 * ratio))));
  JpegLogo fresh(test::logoStream());
  const QImage logo = toImage(fresh.picture(32)).convertToFormat(QImage::Format_RGB32);
  // Compared pixel for pixel in device pixels: the logo keeps its size at every ratio rather than
  // being scaled with it.
  for (int y = 0; y < logo.height(); ++y) {
    for (int x = 0; x < logo.width(); ++x)
      ASSERT_EQ(shown.pixel(x, y), logo.pixel(x, y)) << x << "," << y;
  }
  // Beyond the logo the box leaves one colour, whatever lies beneath: no more logo.
  const QRgb beneath = shown.pixel(shown.width() - 1, shown.height() - 1);
  for (int y = 0; y < shown.height(); ++y) {
    // Rows level with the logo start at its right edge, and rows below it start at column 0.
    for (int x = y < logo.height() ? logo.width() : 0; x < shown.width(); ++x)
      ASSERT_EQ(shown.pixel(x, y), beneath) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, AboutBoxAtDensity, ::testing::Values(1.0, 1.25, 2.0),
                         [](const ::testing::TestParamInfo<double>& entry) {
                           // Names the cases x100, x125 and x200 from the ratio times 100.
                           return "x" + std::to_string(static_cast<int>(entry.param * 100));
                         });

TEST_F(AboutBox, OnAPaletteDisplayTheLogoIsDrawnInItsQuantisedColours) {
  // The scoped display lasts for the whole test, and the box is made while it is in force.
  const ScopedDisplay palette(Display{8, 1, 32, 32});
  TfrmAbout box(form_.get());
  const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  JpegLogo fresh(test::logoStream());
  const JpegPicture& picture = fresh.picture(8);
  ASSERT_TRUE(picture.indexed());
  const QImage logo = toImage(picture);
  EXPECT_EQ(logo.format(), QImage::Format_Indexed8);
  // The picture's colour table holds at most 236 entries.
  EXPECT_LE(logo.colorCount(), 236);
  for (int y = 0; y < 123; y += 11) {
    for (int x = 0; x < 120; x += 11) ASSERT_EQ(shown.pixel(248 + x, 8 + y), logo.pixel(x, y));
  }
}

TEST(PictureBox, AFaceThatFailsToBeMadeEndsInTheErrorBoxOnce) {
  test::resetInterceptions();
  TImage box;
  box.resize(122, 125);
  int attempts = 0;
  // The face maker counts its calls and throws every time.
  box.setFaceMaker([&]() -> QImage {
    ++attempts;
    throw EInvalidGraphic("JPEG error #5");
  });
  (void)box.grab();
  (void)box.grab();
  test::settle();
  // Two grabs lead to one attempt: a failed face is remembered and not made again on the next
  // paint.
  EXPECT_EQ(attempts, 1);
  ASSERT_EQ(test::errorBoxes().size(), 1u);
  // The message reaches the error box only after settling, with a period added after its final
  // digit.
  EXPECT_EQ(test::errorBoxes()[0].text, QStringLiteral("JPEG error #5."));
  EXPECT_TRUE(box.face().isNull());
}

}  // namespace
}  // namespace tarvello
