// The Open and Convert commands: a file into the working image list, and the list's
// picture out into a file of the kind the target's extension names.
#pragma once

#include <optional>
#include <string>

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

// Whether the commands keep the pictures the window's previews show. Without a window
// nobody looks at them, and dropping them lets a large source go once the list holds it.
enum class Previews { Kept, Dropped };

// Runs Open and Convert over a working image list, two dialogs and the window state.
// Failures leave the command as exceptions carrying their message; what the steps
// before a failure changed stays changed.
class ConversionCommands {
 public:
  ConversionCommands(TImageList& imageList, FileDialog& openDialog, FileDialog& saveDialog,
                     WindowState& state, Previews previews = Previews::Kept);

  // Open: asks the open dialog for a path, then openFile.
  void Open1Click();
  // Convert: does nothing while the list is empty; else asks the save dialog for a path,
  // then convertTo.
  void Save1Click();

  // Open's steps after its dialog: reads the file into the list and the source preview.
  void openFile(const std::string& path);
  // Convert's steps after its dialog: writes the list's picture to `path`.
  void convertTo(const std::string& path);

  // Makes Open read this image of an icon, at its own size, instead of the image that
  // suits the standard icon size (the command line's --entry).
  void setIconEntry(const EntryChoice& choice) { iconEntry_ = choice; }

 private:
  TImageList& imageList_;
  FileDialog& openDialog_;
  FileDialog& saveDialog_;
  WindowState& state_;
  std::optional<EntryChoice> iconEntry_;
  Previews previews_;
};

}  // namespace tarvello
