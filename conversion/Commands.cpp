/*
 * Joins the window's two dialogs to a Conversion: each click command returns quietly when its
 * dialog is cancelled, then passes the chosen path to openFile or convertTo, which update the
 * window state.
 */
#include "conversion/Commands.h"

namespace tarvello {

ConversionCommands::ConversionCommands(TImageList& imageList, FileDialog& openDialog,
                                       FileDialog& saveDialog, WindowState& state)
    : openDialog_(openDialog), saveDialog_(saveDialog), state_(state), conversion_(imageList) {}

void ConversionCommands::Open1Click() {
  if (!openDialog_.Execute()) return;
  openFile(openDialog_.FileName());
}

void ConversionCommands::Save1Click() {
  if (!conversion_.holdsPicture()) return;
  if (!saveDialog_.Execute()) return;
  convertTo(saveDialog_.FileName());
}

void ConversionCommands::openFile(const std::string& path) {
  const PictureKind kind = conversion_.open(path, &state_.sourceImage);
  // Reached only when open returns, so a failed open leaves the result preview and label as they
  // were.
  state_.targetImage.clear();
  state_.lblSource = kindName(kind);
}

void ConversionCommands::convertTo(const std::string& path) {
  state_.lblTarget = kindName(conversion_.convert(path, &state_.targetImage));
}

}  // namespace tarvello
