// The About box: the program's name and version, its maker, the maker's logo, and three
// links handed to the desktop.
#pragma once

#include <QDialog>
#include <QImage>
#include <QUrl>
#include <functional>
#include <memory>

#include "ui/JpegLogo.h"
#include "ui/Placement.h"

namespace tarvello {

namespace Ui {
class TfrmAbout;
}

// The link targets of the About box.
inline constexpr const char* kProductPage = "https://tarvello.example.org/";
inline constexpr const char* kMakerHomePage = "https://quesh.example.org/";
inline constexpr const char* kSupportMail = "mailto:support@quesh.example.org";
inline constexpr const char* kInformationMail = "mailto:info@quesh.example.org";

// The logo's picture as the box draws it.
QImage toImage(const JpegPicture& picture);

// The About box `frmAbout`: a fixed dialog that only its close button or the window
// manager closes; its links stay clickable as often as wanted while it is up.
class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  // The client area in pixels at 96 dots per inch.
  static constexpr int kClientWidth = 372;
  static constexpr int kClientHeight = 152;

  // How a link is handed to the desktop; what became of it is never asked.
  using LinkOpener = std::function<void(const QUrl&)>;

  // Makes the box over `owner` and reads its logo's header; a logo the JPEG library
  // rejects fails with "JPEG error #N".
  explicit TfrmAbout(QWidget* owner);
  ~TfrmAbout() override;

  // Opens the product's web page.
  void lblShutDownClick(QObject* Sender);
  // Opens a new mail message to the maker's information address.
  void lblQueshClick(QObject* Sender);
  // Opens the maker's home page.
  void imgQueshClick(QObject* Sender);

  // The logo as the box holds it.
  const JpegLogo& logo() const { return *logo_; }

  // Replaces how every About box hands links to the desktop (tests record them); the
  // default is QDesktopServices::openUrl.
  static void setLinkOpener(LinkOpener opener);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Colours the credit line and the links so that they read on the box's background.
  void applyColours();

  std::unique_ptr<Ui::TfrmAbout> ui_;
  FrameCentring* centring_;
  std::shared_ptr<JpegLogo> logo_;
};

// The About box while it is shown; null at every other time.
extern TfrmAbout* frmAbout;

}  // namespace tarvello
