// The open and save dialogs the commands ask for a path: modal file dialogs, the desktop's
// own where it has one, that start from the name and filter entry chosen last in them
// during the run.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "conversion/Commands.h"

namespace tarvello {

// The filter entries of a "description|pattern|description|pattern" list, as the file
// dialog names them ("Bitmap (*.bmp)").
QStringList nameFilters(const std::string& filter);

// The extension a filter entry's pattern gives a typed name ("*.ico" gives ".ico"); empty
// for a pattern that names no single extension.
QString patternExtension(const std::string& filter, int filterIndex);

// Where a dialog of `size` goes on `monitor`: centred across, a third of the free height
// down; halves and thirds truncate toward zero.
QPoint dialogPosition(const QRect& monitor, const QSize& size);

// The size of the program's own file dialog on a screen whose free area is `available`,
// for a dialog whose own preferred size is `hint`: roomier than the hint, but within nine
// tenths of the free area and never beyond it.
QSize dialogSize(const QRect& available, const QSize& hint);

// The open dialog: asks for one file; a typed name of a file that does not exist is taken
// as it is.
class TOpenDialog : public FileDialog {
 public:
  // How a prepared dialog is run; returns QDialog::Accepted when a name was confirmed.
  using Runner = std::function<int(QFileDialog&)>;

  TOpenDialog(QWidget* owner, std::string filter, std::string defaultExt = {});

  // Shows the dialog modally: the desktop's own, placed by the desktop, or else Qt's,
  // centred across and a third of the way down the monitor of the active window; true
  // when a name was confirmed, which then becomes FileName.
  bool Execute() override;
  // The name confirmed last, a full path; the next showing starts from it.
  std::string FileName() const override { return fileName_; }
  void setFileName(std::string name) { fileName_ = std::move(name); }
  // The selected filter entry, counted from 1.
  int FilterIndex() const { return filterIndex_; }
  void setFilterIndex(int index) { filterIndex_ = index; }
  // The "description|pattern|..." list and the default extension as given.
  const std::string& Filter() const { return filter_; }
  const std::string& DefaultExt() const { return defaultExt_; }

  // Replaces how the prepared dialog is run (tests script it); the default shows it
  // modally.
  void setRunner(Runner runner) { runner_ = std::move(runner); }
  // Runs `action` each time a name has been confirmed, once the dialog is closed and
  // before Execute returns: the work the name is for follows.
  void setOnConfirmed(std::function<void()> action) { onConfirmed_ = std::move(action); }

 protected:
  virtual QFileDialog::AcceptMode acceptMode() const { return QFileDialog::AcceptOpen; }

 private:
  QPointer<QWidget> owner_;
  std::string filter_;
  std::string defaultExt_;
  std::string fileName_;
  int filterIndex_ = 1;
  Runner runner_;
  std::function<void()> onConfirmed_;
};

// The save dialog: replaces an existing file without asking; a typed name without an
// extension gets the one of the filter entry selected.
class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;

 protected:
  QFileDialog::AcceptMode acceptMode() const override { return QFileDialog::AcceptSave; }
};

}  // namespace tarvello
