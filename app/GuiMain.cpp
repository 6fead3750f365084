// The desktop program: one main window, run until it closes.
#include <QApplication>
#include <iostream>

#include "app/ProgramMain.h"
#include "ui/Application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  // A session that ends (SIGHUP) or a kill in the middle of a save leaves no temporary
  // behind; a failure before the window runs is reported on standard error.
  return tarvello::programMain("tarvello", std::cerr, [&] {
    QApplication qtApplication(argc, argv);
    tarvello::TApplication application(QCoreApplication::applicationFilePath());
    tarvello::TForm1 form;
    form.show();
    QApplication::exec();
    // The program reports nothing through its exit code: closing the window ends it well.
    return 0;
  });
}
