#include "UiTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <memory>

#include "ui/FAbout.h"

namespace tarvello::test {

namespace {

// The application lives for the whole test program, as it does for the real one; the
// boxes and links are recorded instead of shown or opened.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qtApplication_ = std::make_unique<QApplication>(argc_, argv_);
    application_ = std::make_unique<TApplication>(QStringLiteral("/opt/tarvello/bin/tarvello"));
    application_->setErrorBoxShower(
        [](const ErrorBoxRequest& request) { errorBoxes().push_back(request); });
    TfrmAbout::setLinkOpener([](const QUrl& url) { openedLinks().push_back(url); });
  }

  void TearDown() override {
    TfrmAbout::setLinkOpener(nullptr);
    application_.reset();
    qtApplication_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> qtApplication_;
  std::unique_ptr<TApplication> application_;
};

// gtest owns the environment it is given.
const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

std::vector<ErrorBoxRequest>& errorBoxes() {
  static std::vector<ErrorBoxRequest> boxes;
  return boxes;
}

std::vector<QUrl>& openedLinks() {
  static std::vector<QUrl> links;
  return links;
}

void resetInterceptions() {
  errorBoxes().clear();
  openedLinks().clear();
  TApplication::instance().setHint(QString());
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(1);
  }
  return true;
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace tarvello::test
