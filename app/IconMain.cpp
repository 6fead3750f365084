// tarvello-icon: makes, lists, checks and takes apart icons and cursors.
#include "app/ProgramMain.h"
#include "cli/IconTool.h"

int main(int argc, char** argv) {
  return tarvello::commandLineMain(tarvello::icontool::kProgram, argc, argv,
                                   tarvello::icontool::run);
}
