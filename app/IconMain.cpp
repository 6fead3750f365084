// tarvello-icon: makes, lists, checks and takes apart icons and cursors.
#include "app/ProgramMain.h"
#include "cli/IconTool.h"
#include "icontool/Sources.h"
#include "icontool/svg/SvgSource.h"

int main(int argc, char** argv) {
  tarvello::addSourceKind(tarvello::svgSourceKind());
  return tarvello::commandLineMain(tarvello::icontool::kProgram, argc, argv,
                                   tarvello::icontool::run);
}
