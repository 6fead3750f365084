// SVG drawing as the built programs carry it: tarvello-icon reads SVG sources, reports
// what it did not follow under the source's name and writes nothing for a refused one;
// tarvello-convert never loads the library, and tarvello-icon only for a drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The shared libraries a program names in its dynamic section.
std::string neededLibraries(const std::string& program) {
  const std::optional<std::filesystem::path> readelf = test::findProgram("readelf");
  if (!readelf) throw std::runtime_error("readelf (binutils) is not installed");
  const test::CommandResult run = test::runCommand({readelf->string(), "-d", program});
  if (run.status != 0) throw std::runtime_error(run.output);
  return run.output;
}

TEST(SvgPrograms, NeitherProgramNamesLibrsvgAmongItsLibraries) {
  for (const std::string program : {TARVELLO_ICON_PROGRAM, TARVELLO_CONVERT_PROGRAM}) {
    const std::string needed = neededLibraries(program);
    EXPECT_EQ(needed.find("librsvg-2"), std::string::npos) << program;
    EXPECT_EQ(needed.find("libcairo"), std::string::npos) << program;
    EXPECT_EQ(needed.find("libgio"), std::string::npos) << program;
  }
}

// The dynamic loader's account of the libraries a run of the icon tool opened.
std::string librariesOpened(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"env", "LD_DEBUG=files", TARVELLO_ICON_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const test::CommandResult run = test::runCommand(command);
  if (run.status != 0) throw std::runtime_error(run.output);
  return run.output;
}

// librsvg is opened when a drawing is read, and only then: a run that reads a PNG pays
// nothing for it, and one that reads an SVG still draws it.
TEST(SvgPrograms, IconToolOpensLibrsvgOnlyForDrawings) {
  const test::TempDir dir;
  const std::string picture = test::corpusFile("bmpsuite-ref/rgba32.png");
  EXPECT_EQ(librariesOpened({"make", picture, "-o", dir.file("picture.ico")}).find("librsvg-2"),
            std::string::npos);
  const std::string drawing = dir.write(
      "dot.svg", bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                         "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"teal\"/></svg>"));
  EXPECT_NE(librariesOpened({"make", drawing, "-o", dir.file("drawing.ico")}).find("librsvg-2"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("drawing.ico")));
}

TEST(SvgPrograms, SkippedReferenceIsOneWarningUnderTheSourcesName) {
  const test::TempDir dir;
  const std::string source = dir.write(
      "logo.svg", bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                          "<image href=\"photo.png\" width=\"32\" height=\"32\"/>"
                          "<circle cx=\"16\" cy=\"16\" r=\"12\" fill=\"teal\"/></svg>"));
  const std::string target = dir.file("logo.ico");
  const test::CommandResult run =
      test::runCommand({TARVELLO_ICON_PROGRAM, "make", source, "-o", target});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "tarvello-icon: " + source +
                            ": warning: external references are not followed: 'photo.png'\n");
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(SvgPrograms, RefusedDrawingWritesNothing) {
  const test::TempDir dir;
  std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">";
  for (int i = 0; i < 300; ++i) deep += "<g>";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  const std::string source = dir.write("deep.svg", bytesOf(deep + "</svg>"));
  const std::string target = dir.file("deep.ico");
  const test::CommandResult run =
      test::runCommand({TARVELLO_ICON_PROGRAM, "make", source, "-o", target});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "tarvello-icon: " + source +
                            ": SVG drawing has more than 256 levels of nested elements.\n");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(SvgPrograms, RefusalOfOtherFilesNamesSvgAmongTheKinds) {
  const test::TempDir dir;
  const std::string source = dir.write("notes.svg", bytesOf("<html><svg/></html>"));
  const test::CommandResult run =
      test::runCommand({TARVELLO_ICON_PROGRAM, "make", source, "-o", dir.file("notes.ico")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.output,
      "tarvello-icon: " + source +
          ": Not a bitmap, icon, macOS icon, PNG, JPEG, WebP, Windows program or SVG picture.\n");
}

}  // namespace
}  // namespace tarvello
