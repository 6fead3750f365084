// tarvello-convert: pictures between bitmap and icon files, from the command line.
#include "app/ProgramMain.h"
#include "cli/ConvertTool.h"

int main(int argc, char** argv) {
  return tarvello::commandLineMain(tarvello::cli::kProgram, argc, argv, tarvello::cli::run);
}
