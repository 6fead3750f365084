#include "ui/FAbout.h"

#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <cstring>

#include "graphics/Display.h"
#include "ui/Application.h"
#include "ui/Contrast.h"
#include "ui/Controls.h"
#include "ui/Placement.h"
#include "ui/Tooltips.h"
// The generated form names its dialog after the window, as the global frmAbout is named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_FAbout.h"
#pragma GCC diagnostic pop

namespace tarvello {

TfrmAbout* frmAbout = nullptr;

namespace {

constexpr const char* kLogoResource = ":/tarvello/logo.jpg";

TfrmAbout::LinkOpener& linkOpener() {
  static TfrmAbout::LinkOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

void openLink(const char* link) { linkOpener()(QUrl(QString::fromLatin1(link))); }

std::vector<std::uint8_t> logoStream() {
  QFile file(QString::fromLatin1(kLogoResource));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

// The credit line's colour and the links' on a light desktop.
const QColor kCreditColour(0, 0, 0);
const QColor kLinkColour(0, 0, 255);

// How far the maker's name stands after the end of the credit line ("Freeware by"): with
// the described face the line ends at 149 and the name starts at 158.
constexpr int kCreditGap = 9;

void setTextColour(QWidget* label, QColor colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

QImage toImage(const JpegPicture& picture) {
  const auto width = static_cast<std::size_t>(picture.width);
  if (picture.indexed()) {
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const auto& entry : picture.colormap) colours << qRgb(entry[0], entry[1], entry[2]);
    image.setColorTable(colours);
    for (int y = 0; y < picture.height; ++y) {
      std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * width,
                  width);
    }
    return image;
  }
  QImage image(picture.width, picture.height, QImage::Format_RGB888);
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * width * 3,
                width * 3);
  }
  return image;
}

TfrmAbout::TfrmAbout(QWidget* owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::TfrmAbout>()),
      centring_(new FrameCentring(*this, [this] {
        const QWidget* over = parentWidget();
        return over ? over->window()->frameGeometry() : QRect();
      })) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  setSizeGripEnabled(false);
  // The box has no icon of its own; an empty window icon would make the desktop show the
  // program's instead, so it gets a wholly transparent one.
  QPixmap noIcon(16, 16);
  noIcon.fill(Qt::transparent);
  setWindowIcon(QIcon(noIcon));

  applyColours();
  ui_->lblShutDown->adjustSize();
  ui_->Label2->adjustSize();
  ui_->lblQuesh->adjustSize();
  // The credit line leads into the maker's name in whatever face stands in for the title
  // face (Comic Neue is narrower than the described face by a third).
  ui_->lblQuesh->move(ui_->Label2->geometry().right() + 1 + kCreditGap, ui_->lblQuesh->y());

  const QCursor& hand = TApplication::instance().HandPoint();
  for (QWidget* link :
       {static_cast<QWidget*>(ui_->lblShutDown), static_cast<QWidget*>(ui_->lblQuesh),
        static_cast<QWidget*>(ui_->imgQuesh)}) {
    link->setCursor(hand);
    setShowHint(link, true);
  }
  connect(ui_->lblShutDown, &TLabel::clicked, this, [this] { lblShutDownClick(ui_->lblShutDown); });
  connect(ui_->lblQuesh, &TLabel::clicked, this, [this] { lblQueshClick(ui_->lblQuesh); });
  connect(ui_->imgQuesh, &TImage::clicked, this, [this] { imgQueshClick(ui_->imgQuesh); });

  // Only the header is read now; the picture is decoded when it is first painted.
  logo_ = std::make_shared<JpegLogo>(logoStream());
  ui_->imgQuesh->setFaceMaker(
      [logo = logo_] { return toImage(logo->picture(currentDisplay().depth())); });
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::lblShutDownClick(QObject*) { openLink(kProductPage); }

void TfrmAbout::lblQueshClick(QObject*) { openLink(kInformationMail); }

void TfrmAbout::imgQueshClick(QObject*) { openLink(kMakerHomePage); }

void TfrmAbout::setLinkOpener(LinkOpener opener) { linkOpener() = std::move(opener); }

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
  // The box has no buttons: no key closes it, Escape and Enter included.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TfrmAbout::showEvent(QShowEvent* event) {
  if (parentWidget()) centring_->centre();
  QDialog::showEvent(event);
}

void TfrmAbout::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyColours();
  QDialog::changeEvent(event);
}

void TfrmAbout::applyColours() {
  // The described colours on a light desktop; on a dark one the desktop's own text and
  // link colours, or lighter ones, where those would not read.
  const QPalette& colours = palette();
  const QColor background = colours.color(QPalette::Window);
  const QColor link = readableOn(background, kLinkColour, colours.color(QPalette::Link));
  setTextColour(ui_->lblShutDown, link);
  setTextColour(ui_->Label2,
                readableOn(background, kCreditColour, colours.color(QPalette::WindowText)));
  setTextColour(ui_->lblQuesh, link);
}

}  // namespace tarvello
