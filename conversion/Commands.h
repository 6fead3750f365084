// The window's Open and Convert commands: a path from a dialog, the work done by path
// (conversion/Conversion.h), and what the window then shows.
#pragma once

#include <string>

#include "conversion/Conversion.h"
#include "conversion/ImageList.h"
#include "conversion/Picture.h"

namespace tarvello {

// A file dialog as the commands see it: shown modally, it returns true when the user
// confirmed a name, which FileName then gives as a full path.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual bool Execute() = 0;
  virtual std::string FileName() const = 0;
};

// The state the commands change and the main window shows.
struct WindowState {
  Picture sourceImage;
  Picture targetImage;
  std::string lblSource;
  std::string lblTarget;
};

// Runs Open and Convert over a working image list, two dialogs and the window state.
// Failures leave the command as exceptions carrying their message; what the steps
// before a failure changed stays changed.
class ConversionCommands {
 public:
  ConversionCommands(TImageList& imageList, FileDialog& openDialog, FileDialog& saveDialog,
                     WindowState& state);

  // Open: asks the open dialog for a path, then openFile.
  void Open1Click();
  // Convert: does nothing while the list is empty; else asks the save dialog for a path,
  // then convertTo.
  void Save1Click();

  // Open's steps after its dialog: reads the file into the list and the source preview,
  // empties the result preview and names the kind read in the source label.
  void openFile(const std::string& path);
  // Convert's steps after its dialog: writes the list's picture to `path`, the result
  // preview showing it even when writing fails, and names the kind in the result label
  // once it is written.
  void convertTo(const std::string& path);

 private:
  FileDialog& openDialog_;
  FileDialog& saveDialog_;
  WindowState& state_;
  Conversion conversion_;
};

}  // namespace tarvello
