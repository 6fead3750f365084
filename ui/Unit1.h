// The main window: menu, toolbar, the source and result previews with their kind labels,
// and the status bar; it owns the working image list and the open and save dialogs.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "conversion/Commands.h"
#include "conversion/ImageList.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Placement.h"

namespace tarvello {

namespace Ui {
class TForm1;
}

// The main window `Form1`. Each command runs inside the application's one failure
// boundary and the previews and labels are refreshed from the commands' state afterwards,
// whether the command succeeded or not. One command runs at a time: one asked for while
// another runs is not started.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // The client area in pixels at 96 dots per inch.
  static constexpr int kClientWidth = 299;
  static constexpr int kClientHeight = 196;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Open: asks the open dialog for a file and reads it into the list and source preview.
  void Open1Click(QObject* Sender);
  // Convert: asks the save dialog for a target and writes the list's picture to it.
  void Save1Click(QObject* Sender);
  // About: shows a new About box modally, then destroys it.
  void About1Click(QObject* Sender);
  // Exit: closes the window, which ends the program.
  void Exit1Click(QObject* Sender);

  // Opens `path` exactly as Open does once its dialog has returned it.
  void openFile(const QString& path);

  // The working image list the commands fill and empty.
  TImageList& ImageList() { return imageList_; }
  // The dialogs the commands ask for paths; tests give them runners.
  TOpenDialog& OpenDialog() { return openDialog_; }
  TSaveDialog& SaveDialog() { return saveDialog_; }
  // The previews' pictures and the kind labels' texts as the last command left them.
  const WindowState& state() const { return state_; }
  // The command glyphs of the menu and the toolbar.
  const TGlyphList& MainImageList() const { return glyphs_; }
  // Whether a command is running.
  bool busy() const { return busy_; }
  // Runs `hook` each time a command's work is about to start, the wait cursor up and
  // the window repainted (tests look at the window then).
  void setBeforeWork(std::function<void()> hook) { beforeWork_ = std::move(hook); }

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs a command and then shows the state it left, reporting the first failure;
  // nothing while another command runs.
  void run(const std::function<void()>& command);
  // The work of the running command starts: the wait cursor goes up, once, and the
  // window is repainted where a closed dialog covered it.
  void beginWork();
  void refresh();
  void setUpMenu();
  void setUpToolBar();

  std::unique_ptr<Ui::TForm1> ui_;
  TGlyphList glyphs_;
  TImageList imageList_;
  TOpenDialog openDialog_;
  TSaveDialog saveDialog_;
  WindowState state_;
  ConversionCommands commands_;
  FrameCentring* centring_;
  bool placed_ = false;
  bool busy_ = false;
  bool waitCursorShown_ = false;
  std::function<void()> beforeWork_;
};

}  // namespace tarvello
