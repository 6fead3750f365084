// The About box: its frame, texts and fonts, the links and their hints, the keys that do
// not close it, and the logo as drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>

#include "UiTesting.h"
#include "graphics/Display.h"
#include "graphics/Errors.h"
#include "ui/Controls.h"
#include "ui/FAbout.h"
#include "ui/Placement.h"
#include "ui/Tooltips.h"
#include "ui/Unit1.h"

namespace tarvello {
namespace {

using test::openedLinks;

class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetInterceptions();
    form_ = std::make_unique<TForm1>();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    box_ = std::make_unique<TfrmAbout>(form_.get());
  }

  // Shows the box by itself, so the pointer reaches it rather than the window beneath.
  void showBoxAlone() {
    form_->hide();
    showBox();
  }

  void TearDown() override {
    QCursor::setPos(QPoint(799, 599));
    test::settle();
    box_.reset();
    form_.reset();
  }

  void showBox() {
    box_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box_.get()));
    box_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box_.get()));
  }

  template <typename T = QWidget>
  T* child(const char* name) const {
    T* found = box_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QString status() const { return child<TStatusBar>("StatusBar1")->panelText(); }

  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TfrmAbout> box_;
};

TEST_F(AboutBox, IsAFixedDialogCentredOverTheMainWindow) {
  showBox();
  EXPECT_EQ(box_->windowTitle(), QStringLiteral("About..."));
  EXPECT_EQ(box_->size(), QSize(372, 152));
  EXPECT_EQ(box_->minimumSize(), box_->maximumSize());
  const Qt::WindowFlags flags = box_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(box_->frameGeometry().topLeft(),
            centredIn(form_->frameGeometry(), box_->frameGeometry().size()));
  EXPECT_EQ(child("StatusBar1")->geometry(), QRect(0, 133, 372, 19));
  EXPECT_EQ(child("imgQuesh")->geometry(), QRect(248, 8, 122, 125));
  // No icon shows in its frame: the one it carries is wholly transparent.
  const QImage icon = box_->windowIcon().pixmap(16, 16).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 0);
}

TEST_F(AboutBox, NamesTheProgramAndItsMakerInTheTitleFont) {
  const struct {
    const char* name;
    const char* text;
    QPoint at;
    QColor colour;
  } labels[] = {
      {"lblShutDown", "Tarvello 2.1", {8, 4}, QColor(0, 0, 255)},
      {"Label2", "Freeware by", {8, 29}, QColor(0, 0, 0)},
      {"lblQuesh", "Quesh Soft", {158, 29}, QColor(0, 0, 255)},
  };
  for (const auto& [name, text, at, colour] : labels) {
    auto* label = child<QLabel>(name);
    EXPECT_EQ(label->text(), QString::fromLatin1(text)) << name;
    EXPECT_EQ(label->pos(), at) << name;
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

TEST_F(AboutBox, LinksOpenTheirTargetsAndTheBoxStaysOpen) {
  showBoxAlone();
  QTest::mouseClick(child("lblShutDown"), Qt::LeftButton);
  QTest::mouseClick(child("lblShutDown"), Qt::LeftButton);
  QTest::mouseClick(child("lblQuesh"), Qt::LeftButton);
  QTest::mouseClick(child("imgQuesh"), Qt::LeftButton);
  // The credit line and the empty parts of the box are no links.
  QTest::mouseClick(child("Label2"), Qt::LeftButton);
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
    EXPECT_EQ(child(link)->cursor().shape(), Qt::BitmapCursor) << link;
  }
  EXPECT_FALSE(showsHint(child("Label2")));
  QTest::mouseMove(child("lblQuesh"));
  TooltipController& tips = TApplication::instance().tooltips();
  ASSERT_TRUE(test::waitUntil([&] { return tips.visibleTip() != nullptr; }));
  EXPECT_EQ(tips.visibleTip()->text(), QStringLiteral("mailto:support@quesh.example.org"));
}

TEST_F(AboutBox, EscapeEnterAndOtherKeysLeaveItOpenWhileCloseClosesIt) {
  bool stillOpen = false;
  QTimer::singleShot(0, [&] {
    for (const Qt::Key key :
         {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A}) {
      QTest::keyClick(box_.get(), key);
    }
    stillOpen = box_->isVisible();
    box_->close();
  });
  box_->exec();
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(box_->isVisible());
}

TEST_F(AboutBox, LogoIsDecodedOnFirstPaintAndDrawnAtItsOwnSize) {
  EXPECT_FALSE(box_->logo().decoded());
  EXPECT_EQ(box_->logo().info().width, 120);
  const QImage shown = box_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(box_->logo().decoded());
  JpegLogo fresh(box_->logo().stream());
  const QImage logo = toImage(fresh.picture(32)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(logo.size(), QSize(120, 123));
  for (int y = 0; y < 123; y += 7) {
    for (int x = 0; x < 120; x += 7)
      ASSERT_EQ(shown.pixel(248 + x, 8 + y), logo.pixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(shown.pixel(248 + 119, 8 + 122), logo.pixel(119, 122));
  // Two columns and two rows of the box are left to the background.
  const QRgb background = box_->palette().color(QPalette::Window).rgb();
  for (int y = 8; y < 8 + 125; ++y) {
    EXPECT_EQ(shown.pixel(368, y), background);
    EXPECT_EQ(shown.pixel(369, y), background);
  }
  for (int x = 248; x < 248 + 122; ++x) {
    EXPECT_EQ(shown.pixel(x, 131), background);
    EXPECT_EQ(shown.pixel(x, 132), background);
  }
}

TEST_F(AboutBox, OnAPaletteDisplayTheLogoIsDrawnInItsQuantisedColours) {
  const ScopedDisplay palette(Display{8, 1, 32, 32});
  TfrmAbout box(form_.get());
  const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  JpegLogo fresh(box.logo().stream());
  const JpegPicture& picture = fresh.picture(8);
  ASSERT_TRUE(picture.indexed());
  const QImage logo = toImage(picture);
  EXPECT_EQ(logo.format(), QImage::Format_Indexed8);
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
  box.setFaceMaker([&]() -> QImage {
    ++attempts;
    throw EInvalidGraphic("JPEG error #5");
  });
  (void)box.grab();
  (void)box.grab();
  ASSERT_TRUE(test::waitUntil([] { return !test::errorBoxes().empty(); }));
  test::settle();
  EXPECT_EQ(attempts, 1);
  ASSERT_EQ(test::errorBoxes().size(), 1u);
  EXPECT_EQ(test::errorBoxes()[0].text, QStringLiteral("JPEG error #5."));
  EXPECT_TRUE(box.face().isNull());
}

}  // namespace
}  // namespace tarvello
