// The application-wide rules: the title from the program file, the final period of error
// messages, the failure boundary, hints, access keys and window placement.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMoveEvent>
#include <QWidget>
#include <new>
#include <stdexcept>

#include "UiTesting.h"
#include "base/Errors.h"
#include "ui/AccessKeys.h"
#include "ui/Application.h"
#include "ui/Contrast.h"
#include "ui/Placement.h"

namespace tarvello {
namespace {

using test::errorBoxes;

struct TitleCase {
  const char* path;
  const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.path; }

class ApplicationTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, FollowsTheProgramFileName) {
  EXPECT_EQ(applicationTitle(QString::fromUtf8(GetParam().path)).toStdString(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Table, ApplicationTitle,
                         ::testing::Values(TitleCase{"TOOL.EXE", "Tool"},
                                           TitleCase{"my.converter.exe", "my"},
                                           TitleCase{"C:\\Program Files\\MY.APP.EXE", "My"},
                                           TitleCase{"/usr/bin/tarvello", "tarvello"},
                                           TitleCase{"/opt/x.y/bin/TARVELLO", "Tarvello"},
                                           // Only the first character keeps its case.
                                           TitleCase{"/usr/bin/mIxEd", "mixed"},
                                           TitleCase{"/usr/bin/ÉCLAIR.bin", "Éclair"},
                                           // A name that begins with its dot leaves nothing.
                                           TitleCase{"/home/u/.hidden", ""},
                                           TitleCase{"/usr/bin/", ""}));

struct PeriodCase {
  const char* message;
  const char* shown;
};

void PrintTo(const PeriodCase& c, std::ostream* out) { *out << '"' << c.message << '"'; }

class ErrorBoxText : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(ErrorBoxText, AddsAPeriodOnlyAfterCharactersAboveTheDot) {
  EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorBoxText,
    ::testing::Values(PeriodCase{"Icon image is not valid", "Icon image is not valid."},
                      PeriodCase{"Stream read error", "Stream read error."},
                      PeriodCase{"JPEG error #42", "JPEG error #42."},
                      PeriodCase{"Ends in a slash/", "Ends in a slash/."},
                      PeriodCase{"Already ended.", "Already ended."},
                      PeriodCase{"Cannot open file \"x\". No such file (2)",
                                 "Cannot open file \"x\". No such file (2)"},
                      PeriodCase{"Quoted \"x\"", "Quoted \"x\""},
                      PeriodCase{"Hyphen -", "Hyphen -"}, PeriodCase{"Comma,", "Comma,"},
                      PeriodCase{"Space ", "Space "}, PeriodCase{"Bang!", "Bang!"},
                      PeriodCase{"", ""},
                      // Any byte of a character beyond ASCII is above the dot.
                      PeriodCase{"Größe", "Größe."}));

class FailureBoundary : public ::testing::Test {
 protected:
  void SetUp() override { test::resetInterceptions(); }
};

TEST_F(FailureBoundary, ShowsTheMessageWithTheTitleAndTheErrorIcon) {
  TApplication::instance().guarded([] { throw EInvalidGraphic(kIconImageNotValid); });
  ASSERT_EQ(errorBoxes().size(), 1u);
  const ErrorBoxRequest& box = errorBoxes().front();
  EXPECT_EQ(box.text, QStringLiteral("Icon image is not valid."));
  EXPECT_EQ(box.caption, QStringLiteral("tarvello"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(FailureBoundary, CatchesLibraryFailuresWithTheirTexts) {
  TApplication::instance().guarded([] { throw std::bad_alloc(); });
  TApplication::instance().guarded([] { throw std::runtime_error("disk on fire"); });
  ASSERT_EQ(errorBoxes().size(), 2u);
  // Running out of memory reads as the system says it, as on the command line.
  EXPECT_EQ(errorBoxes()[0].text,
            QString::fromStdString(systemErrorText(ENOMEM)) + QLatin1Char('.'));
  EXPECT_EQ(errorBoxes()[1].text, QStringLiteral("disk on fire."));
}

TEST_F(FailureBoundary, RunsTheAftermathAfterAFailureAndReportsOnlyTheFirst) {
  bool refreshed = false;
  TApplication::instance().guarded([] { throw EReadError(); },
                                   [&] {
                                     refreshed = true;
                                     throw EWriteError();
                                   });
  EXPECT_TRUE(refreshed);
  ASSERT_EQ(errorBoxes().size(), 1u);
  EXPECT_EQ(errorBoxes()[0].text, QStringLiteral("Stream read error."));
}

TEST_F(FailureBoundary, ShowsNothingWhenAllGoesWell) {
  int runs = 0;
  TApplication::instance().guarded([&] { ++runs; }, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(errorBoxes().empty());
}

TEST_F(FailureBoundary, AFailureMetWhilePaintingIsShownAfterwards) {
  TApplication::instance().ShowExceptionLater("JPEG error #1");
  EXPECT_TRUE(errorBoxes().empty());
  test::settle();
  ASSERT_FALSE(errorBoxes().empty());
  EXPECT_EQ(errorBoxes()[0].text, QStringLiteral("JPEG error #1."));
}

TEST(Hints, TooltipTakesTheTextBeforeTheBarAndTheStatusBarTheTextAfter) {
  EXPECT_EQ(GetShortHint(QStringLiteral("Open")), QStringLiteral("Open"));
  EXPECT_EQ(GetLongHint(QStringLiteral("Open")), QStringLiteral("Open"));
  EXPECT_EQ(GetShortHint(QStringLiteral("Open|Opens a picture|more")), QStringLiteral("Open"));
  EXPECT_EQ(GetLongHint(QStringLiteral("Open|Opens a picture|more")),
            QStringLiteral("Opens a picture|more"));
  EXPECT_EQ(GetShortHint(QStringLiteral("|long")), QString());
}

TEST(Hints, AControlWithoutAHintTakesTheNearestEnclosingOne) {
  QWidget window;
  QWidget panel(&window);
  QWidget inner(&panel);
  EXPECT_EQ(hintUnder(&inner), QString());
  window.setProperty("hint", QStringLiteral("window"));
  EXPECT_EQ(hintUnder(&inner), QStringLiteral("window"));
  panel.setProperty("hint", QStringLiteral("panel"));
  EXPECT_EQ(hintUnder(&inner), QStringLiteral("panel"));
  inner.setProperty("hint", QStringLiteral("inner"));
  EXPECT_EQ(hintUnder(&inner), QStringLiteral("inner"));
}

struct AccessKeyCase {
  QStringList captions;
  QStringList keyed;
};

void PrintTo(const AccessKeyCase& c, std::ostream* out) {
  *out << c.captions.join(QLatin1Char('|')).toStdString();
}

class AccessKeys : public ::testing::TestWithParam<AccessKeyCase> {};

TEST_P(AccessKeys, TakeTheFirstFreeLetterOrDigitInOrder) {
  EXPECT_EQ(withAccessKeys(GetParam().captions), GetParam().keyed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessKeys,
    ::testing::Values(
        AccessKeyCase{{"File", "Help"}, {"&File", "&Help"}},
        AccessKeyCase{{"Open", "Convert", "-", "Exit"}, {"&Open", "&Convert", "-", "&Exit"}},
        AccessKeyCase{{"About..."}, {"&About..."}},
        // A letter taken by an earlier caption, in either case, passes to the next one.
        AccessKeyCase{{"Open", "options", "Out"}, {"&Open", "o&ptions", "O&ut"}},
        AccessKeyCase{{"...1st", "1 more"}, {"...&1st", "1 &more"}},
        // A caption that marks its own key keeps it, and no other caption gets it.
        AccessKeyCase{{"Save", "S&ave as"}, {"&Save", "S&ave as"}},
        AccessKeyCase{{"Alpha", "Beta", "&Apple"}, {"A&lpha", "&Beta", "&Apple"}},
        AccessKeyCase{{"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}}));

struct PlacementCase {
  QRect area;
  QSize outer;
  QPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
  *out << c.outer.width() << 'x' << c.outer.height() << " in " << c.area.width() << 'x'
       << c.area.height() << '+' << c.area.x() << '+' << c.area.y();
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, CentresWithTruncatedHalvesAndNoNegativeCorner) {
  EXPECT_EQ(centredIn(GetParam().area, GetParam().outer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(PlacementCase{{0, 0, 1024, 768}, {305, 241}, {359, 263}},
                      PlacementCase{{0, 0, 1024, 768}, {306, 242}, {359, 263}},
                      // Over a main window: its own corner plus half the difference.
                      PlacementCase{{300, 200, 305, 241}, {378, 181}, {264, 230}},
                      // A box wider than the window over it at the screen's edge.
                      PlacementCase{{0, 0, 305, 241}, {378, 181}, {0, 30}},
                      PlacementCase{{0, 0, 200, 100}, {400, 300}, {0, 0}}));

struct ReadableCase {
  const char* name;
  QColor background;
  QColor preferred;
  QColor fallback;
  QColor expected;  // invalid: a colour between the preferred one and white or black
};

void PrintTo(const ReadableCase& c, std::ostream* out) { *out << c.name; }

class ReadableColour : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableColour, IsThePreferredOneTheFallbackOrTheLeastChangeThatReads) {
  const ReadableCase& c = GetParam();
  const QColor chosen = readableOn(c.background, c.preferred, c.fallback);
  EXPECT_GE(contrastRatio(chosen, c.background), kReadableContrast);
  if (c.expected.isValid()) {
    EXPECT_EQ(chosen, c.expected);
    return;
  }
  // Moved toward white or black, not replaced by either.
  EXPECT_NE(chosen, QColor(255, 255, 255));
  EXPECT_NE(chosen, QColor(0, 0, 0));
  EXPECT_NE(chosen, c.preferred);
  const int dr = chosen.red() - c.preferred.red();
  const int dg = chosen.green() - c.preferred.green();
  const int db = chosen.blue() - c.preferred.blue();
  EXPECT_TRUE((dr >= 0 && dg >= 0 && db >= 0) || (dr <= 0 && dg <= 0 && db <= 0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadableColour,
    ::testing::Values(
        ReadableCase{
            "BlueOnLightGreyStays", {239, 239, 239}, {0, 0, 255}, {0, 0, 128}, {0, 0, 255}},
        ReadableCase{"BlackOnWhiteStays", {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
        ReadableCase{"TheDarkDesktopsOwnLinkColour",
                     {53, 53, 53},
                     {0, 0, 255},
                     {120, 180, 255},
                     {120, 180, 255}},
        ReadableCase{"BlueLightenedOnDarkGrey", {53, 53, 53}, {0, 0, 255}, {42, 130, 218}, {}},
        ReadableCase{"YellowDarkenedOnWhite", {255, 255, 255}, {255, 255, 0}, {255, 200, 200}, {}}),
    [](const ::testing::TestParamInfo<ReadableCase>& entry) {
      return std::string(entry.param.name);
    });

TEST(ContrastRatio, RunsFromOneForTheSameColourToTwentyOneForBlackOnWhite) {
  EXPECT_DOUBLE_EQ(contrastRatio(QColor(0, 0, 0), QColor(255, 255, 255)), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio(QColor(255, 255, 255), QColor(0, 0, 0)), 21.0);
  EXPECT_DOUBLE_EQ(contrastRatio(QColor(90, 20, 200), QColor(90, 20, 200)), 1.0);
  // Pure blue on white reads at 8.59:1.
  EXPECT_NEAR(contrastRatio(QColor(0, 0, 255), QColor(255, 255, 255)), 8.59, 0.01);
}

// A frame reported when the window manager has put it on, and a move the way the window
// system reports one.
class FrameCentringTest : public ::testing::Test {
 protected:
  void SetUp() override { window_.resize(300, 200); }
  void moved() {
    QMoveEvent event(window_.pos(), window_.pos());
    QCoreApplication::sendEvent(&window_, &event);
  }

  const QRect area_{0, 0, 1000, 800};
  QMargins frame_;
  QWidget window_;
  FrameCentring centring_{window_, [this] { return area_; },
                          [this](const QWidget&) { return frame_; }};
};

TEST_F(FrameCentringTest, CentresAgainOnceTheFrameIsOnThenLeavesTheWindowAlone) {
  // Shown before the window manager has framed it: the bare window is centred.
  centring_.centre();
  EXPECT_EQ(window_.pos(), QPoint(350, 300));
  // The window manager moves the bare window before its frame is reported: still placing.
  window_.move(354, 322);
  moved();
  EXPECT_TRUE(centring_.placing());
  // The frame comes on, and the window moves with it; seen there, it is placed.
  frame_ = QMargins(4, 22, 4, 4);
  moved();
  EXPECT_EQ(window_.pos(), centredIn(area_, QSize(308, 226)));
  moved();
  EXPECT_FALSE(centring_.placing());
  // From then on the window is where people put it, whatever its frame does.
  window_.move(10, 10);
  frame_ = QMargins(2, 30, 2, 2);
  moved();
  EXPECT_EQ(window_.pos(), QPoint(10, 10));
}

TEST_F(FrameCentringTest, AWindowManagerTakingTheFramesPlaceForTheWindowsIsOverruled) {
  frame_ = QMargins(4, 22, 4, 4);
  centring_.centre();
  EXPECT_EQ(window_.pos(), QPoint(346, 287));
  // The frame went where the window was asked to go: 22 pixels too high.
  window_.move(346, 265);
  moved();
  EXPECT_EQ(window_.pos(), QPoint(346, 287));
  moved();
  EXPECT_FALSE(centring_.placing());
}

TEST_F(FrameCentringTest, GivesUpOnAWindowManagerThatKeepsItsOwnPlace) {
  frame_ = QMargins(4, 22, 4, 4);
  centring_.centre();
  for (int i = 0; i < 10 && centring_.placing(); ++i) {
    window_.move(0, 0);
    moved();
  }
  EXPECT_FALSE(centring_.placing());
  window_.move(0, 0);
  moved();
  EXPECT_EQ(window_.pos(), QPoint(0, 0));
}

}  // namespace
}  // namespace tarvello
