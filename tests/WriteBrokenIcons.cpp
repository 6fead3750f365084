// Writes the crafted broken icons of the check's tests into a folder, one file per defect,
// with an index of what each one is, for comparing the check with other tools
// (scripts/compare-check).
#include <fstream>
#include <iostream>

#include "support/InspectFixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_broken_icons FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::ofstream index(folder + "/index.tsv");
  for (const tarvello::test::BrokenIcon& icon : tarvello::test::brokenIcons()) {
    const std::string name = icon.name + icon.extension;
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(icon.bytes.data()),
               static_cast<std::streamsize>(icon.bytes.size()));
    const bool error = tarvello::severityOf(icon.kind) == tarvello::Severity::Error;
    index << name << '\t' << (error ? "error" : "warning") << '\t' << icon.message << '\n';
  }
  return index ? 0 : 1;
}
