/*
 * Builds the main window, ties each menu action and toolbar button to one of four handlers, and
 * sends Open, Convert and dropped files through run. run lets only one command go at a time, calls
 * it through the application's guarded call with refresh as the follow-up, and clears busy_ and
 * the wait cursor on every way out. A confirmed dialog, or openFile, calls beginWork, which raises
 * the wait cursor once per command and repaints before the work starts. The window is centred on
 * the primary screen the first time it is shown.
 */
#include "ui/Unit1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "ui/AccessKeys.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/FAbout.h"
#include "ui/MenuKeys.h"
#include "ui/Tooltips.h"
#include "ui_Unit1.h"

namespace tarvello {

namespace {

// Pairs of caption and pattern: open lists bitmaps first, save lists icons first, to match the
// default extension.
constexpr const char* kOpenFilter = "Bitmap (*.bmp)|*.bmp|Icon (*.ico)|*.ico";
constexpr const char* kSaveFilter = "Icon (*.ico)|*.ico|Bitmap (*.bmp)|*.bmp";
constexpr const char* kSaveDefaultExt = "*.ico";

// Glyph indexes in the glyph list.
constexpr int kGlyphOpen = 0;
constexpr int kGlyphAbout = 1;
constexpr int kGlyphExit = 2;
constexpr int kGlyphConvert = 3;

// The toolbar icons are drawn kGlyphSide x kGlyphSide pixels.
constexpr int kGlyphSide = 16;

// Gives every caption of one menu level its access key.
void assignAccessKeys(const QList<QAction*>& actions) {
  QStringList captions;
  for (const QAction* action : actions) {
    // A separator goes in as "-", so keyed has one entry per action and keyed[i] belongs to
    // actions[i]; separators keep their own text.
    captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  const QStringList keyed = withAccessKeys(captions);
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (!actions[i]->isSeparator()) actions[i]->setText(keyed[i]);
  }
}

}  // namespace

// Members are built in the order they are declared, so imageList_, both dialogs and state_ exist
// before commands_ keeps references to them.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      openDialog_(this, kOpenFilter),
      saveDialog_(this, kSaveFilter, kSaveDefaultExt),
      commands_(imageList_, openDialog_, saveDialog_, state_),
      centring_(new FrameCentring(*this, [] {
        const QScreen* primary = QGuiApplication::primaryScreen();
        // With no primary screen the rectangle is empty.
        return primary ? primary->geometry() : QRect();
      })) {
  ui_->setupUi(this);
  TApplication& application = TApplication::instance();
  application.registerMainForm(this);
  glyphs_.setObjectName(QStringLiteral("MainImageList"));

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(application.Icon());
  setAcceptDrops(true);

  // These come after setupUi because they use the widgets it creates.
  setUpMenu();
  setUpToolBar();
  enableMenuBarKeys(*menuBar());
  // The wait cursor goes up only once a dialog has closed with a choice, never while the user is
  // still picking a file.
  openDialog_.setOnConfirmed([this] { beginWork(); });
  saveDialog_.setOnConfirmed([this] { beginWork(); });

  // The client area below the menu has a fixed size; the window cannot be resized.
  ui_->ClientArea->setFixedSize(kClientWidth, kClientHeight);
  // The frame adds the menu bar's preferred height: a 22-pixel menu bar gives a window of 299 x
  // 218.
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

TForm1::~TForm1() = default;

void TForm1::setUpMenu() {
  QAction* separator = ui_->File1->insertSeparator(ui_->Exit1);
  separator->setObjectName(QStringLiteral("N1"));

  ui_->Open1->setIcon(glyphs_.glyph(kGlyphOpen));
  ui_->Save1->setIcon(glyphs_.glyph(kGlyphConvert));
  ui_->Exit1->setIcon(glyphs_.glyph(kGlyphExit));
  ui_->About1->setIcon(glyphs_.glyph(kGlyphAbout));

  // Each menu level gets its keys on its own, so a key only has to be unique among its neighbours.
  assignAccessKeys(ui_->MainMenu1->actions());
  assignAccessKeys(ui_->File1->actions());
  assignAccessKeys(ui_->Help1->actions());

  connect(ui_->Open1, &QAction::triggered, this, [this] { Open1Click(ui_->Open1); });
  connect(ui_->Save1, &QAction::triggered, this, [this] { Save1Click(ui_->Save1); });
  connect(ui_->Exit1, &QAction::triggered, this, [this] { Exit1Click(ui_->Exit1); });
  connect(ui_->About1, &QAction::triggered, this, [this] { About1Click(ui_->About1); });
}

void TForm1::setUpToolBar() {
  const QCursor& hand = TApplication::instance().HandPoint();
  const struct {
    QToolButton* button;
    int glyph;
  } buttons[] = {
      {ui_->btnOpen, kGlyphOpen},
      {ui_->btnConvert, kGlyphConvert},
      {ui_->btnInfo, kGlyphAbout},
      {ui_->btnExit, kGlyphExit},
  };
  for (const auto& [button, glyph] : buttons) {
    button->setIcon(glyphs_.glyph(glyph));
    button->setIconSize(QSize(kGlyphSide, kGlyphSide));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(hand);
    setShowHint(button, true);
  }
  connect(ui_->btnOpen, &QToolButton::clicked, this, [this] { Open1Click(ui_->btnOpen); });
  connect(ui_->btnConvert, &QToolButton::clicked, this, [this] { Save1Click(ui_->btnConvert); });
  connect(ui_->btnInfo, &QToolButton::clicked, this, [this] { About1Click(ui_->btnInfo); });
  connect(ui_->btnExit, &QToolButton::clicked, this, [this] { Exit1Click(ui_->btnExit); });
}

void TForm1::Open1Click(QObject*) {
  run([this] { commands_.Open1Click(); });
}

void TForm1::Save1Click(QObject*) {
  run([this] { commands_.Save1Click(); });
}

void TForm1::About1Click(QObject*) {
  // About does not go through run, so it checks busy_ itself and never sets it.
  if (busy_) return;
  TApplication::instance().guarded([this] {
    // Each About command has a box of its own, and frmAbout names it only while it is up.
    struct Forget {
      // frmAbout is cleared when the lambda ends, whether exec returns or throws.
      ~Forget() { frmAbout = nullptr; }
    } forget;
    TfrmAbout box(this);
    frmAbout = &box;
    box.exec();
  });
}

void TForm1::Exit1Click(QObject*) { close(); }

void TForm1::openFile(const QString& path) {
  // The path is converted with the file-name encoding and captured by value for the command.
  run([this, name = QFile::encodeName(path).toStdString()] {
    // No dialog is involved here, so the work starts at once.
    beginWork();
    commands_.openFile(name);
  });
}

void TForm1::run(const std::function<void()>& command) {
  if (busy_) return;
  busy_ = true;
  // Done's destructor runs on every exit from run, exceptions included, so busy_ cannot be left
  // set.
  struct Done {
    TForm1& form;
    ~Done() {
      if (form.waitCursorShown_) QApplication::restoreOverrideCursor();
      form.waitCursorShown_ = false;
      form.busy_ = false;
    }
  } done{*this};
  TApplication::instance().guarded(command, [this] { refresh(); });
}

void TForm1::beginWork() {
  // Does nothing outside run, and nothing on a second call within the same command.
  if (!busy_ || waitCursorShown_) return;
  waitCursorShown_ = true;
  // Reading or writing a big picture holds the only thread for a while: the pointer says
  // so, and what a closed dialog covered is painted first, not left on the screen.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // User input is excluded, so clicks made during this repaint do not start another handler.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
  if (beforeWork_) beforeWork_();
}

void TForm1::refresh() {
  ui_->sourceImage->setPicture(state_.sourceImage);
  ui_->targetImage->setPicture(state_.targetImage);
  ui_->lblSource->setCaption(QString::fromStdString(state_.lblSource));
  ui_->lblTarget->setCaption(QString::fromStdString(state_.lblTarget));
}

void TForm1::showEvent(QShowEvent* event) {
  // placed_ limits centring to the first show; later shows keep the position the window already
  // has.
  if (!placed_) {
    placed_ = true;
    centring_->centre();
  }
  QMainWindow::showEvent(event);
}

namespace {

// The one local file a drag carries, or empty text when it carries anything else.
QString droppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  // Several files, or one that is not local, give empty text and the drag is refused.
  if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
  return urls.first().toLocalFile();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // The drag ends before the file is opened, so an error box does not come up while the
  // desktop still holds the drag.
  QTimer::singleShot(0, this, [this, path] { openFile(path); });
}

}  // namespace tarvello
