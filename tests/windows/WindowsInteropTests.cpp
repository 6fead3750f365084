// Tarvello's reading of icons, cursors and bitmaps set against the Windows API's own, as
// windows-probe (WindowsProbe.c) reports it under Wine: which entry each size picks, and
// every pixel drawn over white and over black or read back from a bitmap.
//
// The program has three modes. `--prepare-prefix` makes Wine's private prefix in the build
// folder, once; `--probe` makes the files the tools write, then runs the probe over the
// whole list in one Wine process and keeps what it printed; without either, the cases
// compare that with Tarvello, one case per file. CTest runs the first two as fixtures:
// `ctest --test-dir build -R '^windows\.'` runs them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/ico/Ico.h"
#include "codecs/ico/IconRgba.h"
#include "formats/Bitmap.h"
#include "formats/IconFile.h"
#include "graphics/Display.h"
#include "graphics/Gdi.h"
#include "icontool/IconCheck.h"
#include "io/ByteSource.h"
#include "support/InspectFixtures.h"
#include "support/PeBuilder.h"
#include "support/Peers.h"
#include "support/Process.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

const int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

fs::path workDir() { return TARVELLO_WINDOWS_WORK; }
fs::path prefixDir() { return workDir() / "prefix"; }
fs::path madeDir() { return workDir() / "made"; }
// The checker's fixtures, one defect each, for grading the findings by what Windows does.
fs::path checkDir() { return workDir() / "check"; }
fs::path drawnDir() { return workDir() / "drawn"; }
fs::path resultsFile() { return workDir() / "results.txt"; }
fs::path fileListFile() { return workDir() / "files.txt"; }

// What the build found; a missing tool is a failed run, never a skipped one.
void requireTools() {
  if (std::string(TARVELLO_WINDOWS_PROBE).empty()) {
    throw std::runtime_error(
        "x86_64-w64-mingw32-gcc was not found, so windows-probe.exe was not built "
        "(scripts/setup installs gcc-mingw-w64-x86-64)");
  }
  if (std::string(TARVELLO_WINE64).empty() || std::string(TARVELLO_WINESERVER).empty()) {
    throw std::runtime_error("wine64 was not found (scripts/setup installs wine64)");
  }
}

// Wine quiet, in its own prefix, and drawing with its null driver: no display is needed.
void useWineEnvironment() {
  ::setenv("WINEPREFIX", prefixDir().c_str(), 1);
  ::setenv("WINEDEBUG", "-all", 1);
  // No prompt to install Mono or Gecko while the prefix is made, and no menu entries made
  // in the home folder.
  ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

void run(const std::vector<std::string>& arguments, const std::string& what) {
  test::CommandResult result = test::runCommand(arguments);
  if (result.status != 0) {
    throw std::runtime_error(what + " failed with status " + std::to_string(result.status) + ":\n" +
                             result.output);
  }
}

int preparePrefix() {
  requireTools();
  useWineEnvironment();
  const fs::path ready = prefixDir() / ".tarvello-ready";
  if (fs::exists(ready)) {
    std::cout << "Wine prefix ready: " << prefixDir() << '\n';
    return 0;
  }
  fs::remove_all(prefixDir());
  fs::create_directories(workDir());
  run({TARVELLO_WINE64, "wineboot", "-i"}, "wineboot -i");
  run({TARVELLO_WINE64, "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Graphics", "/d",
       "null", "/f"},
      "setting Wine's null display driver");
  // The server writes the registry out when it ends.
  run({TARVELLO_WINESERVER, "-w"}, "wineserver -w");
  std::ofstream(ready) << "made by windows_tests --prepare-prefix\n";
  std::cout << "Wine prefix made: " << prefixDir() << '\n';
  return 0;
}

// ---- The files -------------------------------------------------------------------------

// One file the probe reads: its name in the results and in the table of known differences
// (relative to tests/data, or made/NAME), and its path.
struct ProbeCase {
  std::string label;
  std::string path;
  bool bitmap = false;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.label; }

bool hasExtension(const fs::path& path, std::initializer_list<const char*> extensions) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

// A file the tools write in the probe's fixture: the command line after the tool's path.
struct MadeFile {
  const char* name;
  bool iconTool;
  std::vector<std::string> arguments;  // "@" stands for the target, "%NAME" a corpus file
};

const std::vector<MadeFile>& madeFiles() {
  static const std::vector<MadeFile> files = {
      // The standard sizes, 256 stored as PNG, from an icon with partial transparency.
      {"make-windows.ico", true, {"make", "%ico/pillow/python.ico", "-o", "@"}},
      // 8-bit and 4-bit images beside the 32-bit ones.
      {"make-classic.ico",
       true,
       {"make", "--classic", "--sizes", "small", "%ico/pillow/python.ico", "-o", "@"}},
      // Every size as PNG, made from a bitmap.
      {"make-png.ico",
       true,
       {"make", "--sizes", "favicon", "--png-from", "16", "%bmpsuite/g/rgb24.bmp", "-o", "@"}},
      // 256 stored as a bitmap image, its directory's width and height bytes 0.
      {"make-bmp256.ico",
       true,
       {"make", "--sizes", "16,48,256", "--png-from", "0", "%ico/pillow/python.ico", "-o", "@"}},
      // From the images an npm icon maker writes without their mask rows.
      {"make-from-to-ico.ico", true, {"make", "%ico/peers/to-ico.ico", "-o", "@"}},
      {"make-cursor.cur",
       true,
       {"make", "--sizes", "32,48", "--hotspot", "5,7", "%ico/pillow/python.ico", "-o", "@"}},
      // The window's own icon: one 16-colour image with its mask.
      {"convert-pal8.ico", false, {"%bmpsuite/g/pal8.bmp", "@"}},
      {"convert-rgb24.ico", false, {"%bmpsuite/g/rgb24.bmp", "@"}},
      // An icon written as bitmaps at each depth.
      {"convert-32.bmp", false, {"--depth", "32", "%ico/pillow/python.ico", "@"}},
      {"convert-24.bmp", false, {"--depth", "24", "%ico/pillow/python.ico", "@"}},
      {"convert-16.bmp", false, {"--depth", "16", "%ico/pillow/python.ico", "@"}},
      {"convert-8.bmp", false, {"--depth", "8", "%ico/pillow/python.ico", "@"}},
      {"convert-4.bmp", false, {"--depth", "4", "%ico/pillow/python.ico", "@"}},
      {"convert-1.bmp", false, {"--depth", "1", "%ico/pillow/python.ico", "@"}},
      {"convert-alpha.bmp", false, {"--keep-alpha", "%ico/pillow/python.ico", "@"}},
      {"convert-to-ico.bmp", false, {"%ico/peers/to-ico.ico", "@"}},
  };
  return files;
}

std::vector<ProbeCase> probeCases() {
  std::vector<ProbeCase> cases;
  for (const MadeFile& made : madeFiles()) {
    cases.push_back({std::string("made/") + made.name, (madeDir() / made.name).string(),
                     hasExtension(made.name, {".bmp"})});
  }
  const fs::path corpus = test::corpusDir();
  std::vector<fs::path> icons;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus / "ico")) {
    if (entry.is_regular_file() && hasExtension(entry.path(), {".ico", ".cur"})) {
      icons.push_back(entry.path());
    }
  }
  std::vector<fs::path> bitmaps;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus / "bmpsuite" / "g")) {
    if (entry.is_regular_file() && hasExtension(entry.path(), {".bmp"})) {
      bitmaps.push_back(entry.path());
    }
  }
  // Damaged or unusual bitmaps whose reading follows what Windows does, or departs from it
  // for a reason the table of known differences gives.
  for (const char* name :
       {"bmpsuite/b/badpalettesize.bmp", "bmp-extra/image-rs/bad/Bad_clrsUsed.bmp",
        "bmpsuite/b/rgb16-880.bmp", "bmpsuite/b/rletopdown.bmp", "bmpsuite/q/rgba32abf.bmp"}) {
    bitmaps.push_back(corpus / name);
  }
  std::sort(icons.begin(), icons.end());
  std::sort(bitmaps.begin(), bitmaps.end());
  for (const fs::path& path : icons) {
    cases.push_back({fs::relative(path, corpus).generic_string(), path.string(), false});
  }
  for (const fs::path& path : bitmaps) {
    cases.push_back({fs::relative(path, corpus).generic_string(), path.string(), true});
  }
  return cases;
}

// The checker's fixtures, one defect each, and the sound icon they are made from (its
// finding empty).
struct CheckFixture {
  std::string name;
  std::string extension;
  std::vector<std::uint8_t> bytes;
  std::optional<FindingKind> kind;
};

void PrintTo(const CheckFixture& f, std::ostream* out) { *out << f.name << f.extension; }

const std::vector<CheckFixture>& checkFixtures() {
  static const std::vector<CheckFixture> fixtures = [] {
    std::vector<CheckFixture> all{{"sound", ".ico", test::soundIcon(), std::nullopt}};
    // The sound icon with its PNG entry's colour count and bit count saying 16 colours of
    // 4 bits: no finding, as Windows passes over both for a PNG image.
    std::vector<std::uint8_t> pngFields = test::soundIcon();
    pngFields.at(6 + 16 * 2 + 2) = 16;
    pngFields.at(6 + 16 * 2 + 6) = 4;
    all.push_back({"png-fields", ".ico", std::move(pngFields), std::nullopt});
    for (test::BrokenIcon& icon : test::brokenIcons()) {
      all.push_back({icon.name, icon.extension, std::move(icon.bytes), icon.kind});
    }
    return all;
  }();
  return fixtures;
}

fs::path checkPath(const CheckFixture& fixture) {
  return checkDir() / (fixture.name + fixture.extension);
}

// Libraries whose icon group 1 has one defect only a program can have, and the sound
// library they are made from (its finding empty).
struct ProgramFixture {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::optional<FindingKind> kind;
};

void PrintTo(const ProgramFixture& f, std::ostream* out) { *out << f.name; }

const std::vector<ProgramFixture>& programFixtures() {
  static const std::vector<ProgramFixture> fixtures = [] {
    const auto library = [](const std::function<void(std::vector<test::PeResource>&)>& change) {
      std::vector<test::PeResource> resources =
          test::groupResources(test::soundIcon(), test::PeName::number(1), 1033, 1);
      change(resources);
      return test::PeFile(test::resourceSection(resources)).plus64().build();
    };
    return std::vector<ProgramFixture>{
        {"sound", library([](auto&) {}), std::nullopt},
        // The 32x32 entry says 4 bytes more than its image resource holds.
        {"group-byte-count", library([](auto& r) { r.back().data[6 + 14 + 8] += 4; }),
         FindingKind::GroupBytesMismatch},
        // Icon image 4, the 24x24 entry's, is not there.
        {"group-image-missing", library([](auto& r) { r.erase(r.begin() + 3); }),
         FindingKind::GroupImageMissing},
    };
  }();
  return fixtures;
}

fs::path programPath(const ProgramFixture& fixture) {
  return checkDir() / ("program-" + fixture.name + ".dll");
}

void makeFiles() {
  fs::remove_all(madeDir());
  fs::create_directories(madeDir());
  for (const MadeFile& made : madeFiles()) {
    std::vector<std::string> line{made.iconTool ? TARVELLO_ICON_TOOL : TARVELLO_CONVERT_TOOL};
    for (const std::string& argument : made.arguments) {
      if (argument == "@") {
        line.push_back((madeDir() / made.name).string());
      } else if (argument.starts_with("%")) {
        line.push_back(test::corpusFile(argument.substr(1)));
      } else {
        line.push_back(argument);
      }
    }
    run(line, std::string("making ") + made.name);
  }
}

// The path as Wine's Z: drive shows the root of the file system.
std::string windowsPath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

int probe() {
  requireTools();
  useWineEnvironment();
  if (!fs::exists(prefixDir() / ".tarvello-ready")) {
    throw std::runtime_error("Wine's prefix is not made (the windows.prefix test makes it)");
  }
  makeFiles();
  fs::remove_all(drawnDir());
  fs::create_directories(drawnDir());
  fs::remove(resultsFile());
  std::vector<ProbeCase> cases = probeCases();
  fs::remove_all(checkDir());
  fs::create_directories(checkDir());
  for (const CheckFixture& fixture : checkFixtures()) {
    std::ofstream(checkPath(fixture), std::ios::binary)
        .write(reinterpret_cast<const char*>(fixture.bytes.data()),
               static_cast<std::streamsize>(fixture.bytes.size()));
    cases.push_back({"check/" + fixture.name, checkPath(fixture).string(), false});
  }
  for (const ProgramFixture& fixture : programFixtures()) {
    std::ofstream(programPath(fixture), std::ios::binary)
        .write(reinterpret_cast<const char*>(fixture.bytes.data()),
               static_cast<std::streamsize>(fixture.bytes.size()));
    cases.push_back({"program/" + fixture.name, programPath(fixture).string(), false});
  }
  const fs::path list = workDir() / "list.txt";
  {
    std::ofstream windowsList(list);
    std::ofstream files(fileListFile());
    for (const ProbeCase& c : cases) {
      windowsList << windowsPath(c.path) << "\r\n";
      files << c.path << '\n';
    }
  }
  const fs::path partial = workDir() / "results.partial";
  run({"/bin/sh", "-c", "exec \"$@\" > \"$0\"", partial.string(), TARVELLO_WINE64,
       TARVELLO_WINDOWS_PROBE, windowsPath(list), windowsPath(drawnDir())},
      "windows-probe");
  run({TARVELLO_WINESERVER, "-w"}, "wineserver -w");
  fs::rename(partial, resultsFile());
  std::cout << "probed " << cases.size() << " files into " << resultsFile() << '\n';
  return 0;
}

// ---- What the probe printed --------------------------------------------------------------

// One drawing or bitmap read back, or the call that failed instead.
struct Drawn {
  int width = 0;
  int height = 0;
  std::string name;
  std::string failedCall;  // empty when it was drawn
};

struct ProbedFile {
  std::string kind;  // icon, cursor or bitmap
  int count = 0;
  std::map<int, int> picks;
  std::map<std::pair<std::string, int>, Drawn> drawn;
  bool ended = false;
};

struct ProbeResults {
  int screenBits = 0;
  std::map<std::string, ProbedFile> files;
};

const ProbeResults& probeResults() {
  static const ProbeResults results = [] {
    std::ifstream files(fileListFile());
    std::ifstream in(resultsFile());
    if (!files || !in) {
      throw std::runtime_error("no probe results in " + workDir().string() +
                               " (the windows.probe test makes them)");
    }
    std::vector<std::string> paths;
    for (std::string line; std::getline(files, line);) paths.push_back(line);
    ProbeResults parsed;
    ProbedFile* current = nullptr;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "screen") {
        words >> parsed.screenBits;
      } else if (word == "file") {
        std::size_t index = 0;
        words >> index;
        if (index >= paths.size()) throw std::runtime_error("probe line out of list: " + line);
        current = &parsed.files[paths[index]];
      } else if (!current) {
        throw std::runtime_error("probe line before any file: " + line);
      } else if (word == "icon") {
        words >> current->kind >> current->count;
      } else if (word == "program") {
        current->kind = "program";
      } else if (word == "pick") {
        int size = 0;
        int index = 0;
        words >> size >> index;
        current->picks[size] = index;
      } else if (word == "draw") {
        std::string what;
        int arg = 0;
        Drawn d;
        words >> what >> arg >> d.width >> d.height >> d.name;
        current->drawn[{what, arg}] = d;
      } else if (word == "bitmap") {
        current->kind = "bitmap";
        Drawn d;
        words >> d.width >> d.height >> d.name;
        current->drawn[{"bitmap", 0}] = d;
      } else if (word == "fail") {
        std::string what;
        int arg = 0;
        Drawn d;
        words >> what >> arg >> d.failedCall;
        if (what == "bitmap") current->kind = "bitmap";
        current->drawn[{what, arg}] = d;
      } else if (word == "end") {
        current->ended = true;
        current = nullptr;
      } else {
        throw std::runtime_error("unknown probe line: " + line);
      }
    }
    return parsed;
  }();
  return results;
}

std::vector<std::uint8_t> drawnPixels(const Drawn& drawn) {
  return test::readFile((drawnDir() / drawn.name).string());
}

// ---- Known differences -------------------------------------------------------------------

// What differs between Windows (as Wine has it) and Tarvello for a file, and why. A case
// fails on any difference this table does not list, and on a listed one it no longer sees.
struct KnownDifference {
  const char* file;   // as ProbeCase::label
  const char* check;  // pick, entry, create, load or bitmap
  int arg;            // the size or entry index; -1 for all of them
  const char* what;
  const char* reason;
};

// Reasons begin with whose the difference is: "Wine departure" where Wine does not do what
// Windows does, "by design" where Tarvello keeps a rule of its own, "Tarvello fault, open"
// where Tarvello should change and has not yet.
constexpr const char* kEqualDistance =
    "by design: of two entries equally far from the size, Tarvello takes the one not larger "
    "than it (chooseIconEntry); Windows takes the first in the directory";
constexpr const char* kCompleteTie =
    "by design: of entries of the same size and colours Tarvello takes the last "
    "(chooseIconEntry); Windows the first";
constexpr const char* kFileLoaderReadsOn =
    "Wine departure: Wine's file loader reads an image past the directory's byte count, so "
    "LoadImage makes an icon of data that CreateIconFromResourceEx, given those bytes, refuses "
    "as Tarvello does";
constexpr const char* kPngWithoutAlpha =
    "Wine departure: Wine swaps red and blue in a PNG image without alpha (RGB or palette): "
    "its reader asks libpng for blue-first order only for RGBA images; Tarvello's colours are "
    "those of the file's reference picture";
constexpr const char* kEmptyImage =
    "by design: Tarvello refuses an image of no rows or columns (the header's height halved "
    "is 0); Windows makes a 1x1 icon of it";
constexpr const char* kSixteenBits =
    "Tarvello fault, open: Tarvello widens a 5- or 6-bit channel as v*255/31 (v*255/63) "
    "rounded, Windows' GDI by repeating the top bits, (v<<3)|(v>>2); some values come out one "
    "level apart";

constexpr const char* kColourCountRule =
    "by design: the colour count is biClrUsed whatever the bit count (here far more entries "
    "than the file holds), and a file too short for its colour table fails with \"Stream read "
    "error\"; Windows takes no more entries than the bit count can index and reads the picture";

const KnownDifference kKnownDifferences[] = {
    {"*", "create-shrunk", -1, "pixels of an image made smaller than its own size",
     "by design: Windows (Wine here) shrinks an image with a filter that averages its pixels; "
     "Tarvello stretches it as the program's StretchBlt does, nearest pixel (an enlarged image "
     "is still compared: Windows' pixels must lie between Tarvello's neighbouring ones)"},
    {"*", "load-shrunk", -1, "pixels of an image made smaller than its own size",
     "by design: the file loader shrinks as the resource path does (create-shrunk)"},

    {"made/make-classic.ico", "pick", 20, "Windows 24x24, Tarvello 16x16", kEqualDistance},
    {"made/make-classic.ico", "pick", 40, "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"made/make-bmp256.ico", "pick", 32, "Windows 48x48, Tarvello 16x16", kEqualDistance},
    {"made/make-bmp256.ico", "load", 256, "LoadImage draws the 48x48 image stretched",
     "Wine departure: Wine's file loader takes a bitmap entry's width and height bytes 0 as 0, "
     "not 256, so at 256 it picks the 48x48 image; its resource path, like Tarvello, takes the "
     "256x256 one"},
    {"made/make-png.ico", "pick", 24, "Windows 32x32, Tarvello 16x16", kEqualDistance},
    {"made/make-png.ico", "pick", 40, "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"ico/image-rs/images/multiple_entries_with_different_bit_depth.ico", "pick", 20,
     "Windows 24x24, Tarvello 16x16", kEqualDistance},
    {"ico/image-rs/images/multiple_entries_with_different_bit_depth.ico", "pick", 40,
     "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"ico/image-rs/images/smile.ico", "pick", 24, "Windows 32x32, Tarvello 16x16", kEqualDistance},
    {"ico/mozilla/ico-mixed/mixed-bmp-png.ico", "pick", 20, "Windows 24x24, Tarvello 16x16",
     kEqualDistance},
    {"ico/mozilla/ico-mixed/mixed-bmp-png.ico", "pick", 40, "Windows 48x48, Tarvello 32x32",
     kEqualDistance},
    {"ico/pillow/pillow.ico", "pick", 20, "Windows 24x24, Tarvello 16x16", kEqualDistance},
    {"ico/pillow/pillow.ico", "pick", 40, "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"ico/image-rs/images/two-entry-order-test.ico", "pick", -1, "Windows entry 0, Tarvello 1",
     kCompleteTie},
    {"ico/mejico-extra/order/icon.ico", "pick", -1, "Windows entry 0, Tarvello 1", kCompleteTie},
    {"ico/mejico-extra/order/icon_gap.ico", "pick", -1, "Windows entry 0, Tarvello 1",
     kCompleteTie},
    {"ico/mejico-extra/order/icon_reorder.ico", "pick", -1, "Windows entry 0, Tarvello 1",
     kCompleteTie},
    {"ico/mejico-extra/png/2png.ico", "pick", -1, "Windows entry 0, Tarvello 1", kCompleteTie},

    {"ico/peers/imagemagick.ico", "pick", 20, "Windows 24x24, Tarvello 16x16", kEqualDistance},
    {"ico/peers/imagemagick.ico", "pick", 40, "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"ico/peers/imagemagick-flat.ico", "pick", 20, "Windows 24x24, Tarvello 16x16", kEqualDistance},
    {"ico/peers/imagemagick-flat.ico", "pick", 40, "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"ico/peers/png-to-ico.ico", "pick", 24, "Windows 32x32, Tarvello 16x16", kEqualDistance},
    {"ico/peers/png-to-ico.ico", "pick", 40, "Windows 48x48, Tarvello 32x32", kEqualDistance},
    {"ico/peers/png-to-ico.ico", "load", 256, "LoadImage draws the 48x48 image stretched",
     "Wine departure: as for made/make-bmp256.ico, its file loader passes over a 256x256 "
     "bitmap entry"},
    // The flat picture's 1-bit palette PNG, red on white.
    {"ico/peers/imagemagick-flat.ico", "entry", 0, "red and blue swapped", kPngWithoutAlpha},
    {"ico/peers/imagemagick-flat.ico", "create", 256, "red and blue swapped", kPngWithoutAlpha},
    {"ico/peers/imagemagick-flat.ico", "load", 256, "red and blue swapped", kPngWithoutAlpha},
    {"ico/image-rs/images/lenient-bpp.ico", "entry", 0, "red and blue swapped", kPngWithoutAlpha},
    {"ico/image-rs/images/lenient-bpp.ico", "create", 256, "red and blue swapped",
     kPngWithoutAlpha},
    {"ico/image-rs/images/lenient-bpp.ico", "load", 256, "red and blue swapped", kPngWithoutAlpha},
    {"ico/image-rs/images/png_rgb8.ico", "entry", 0, "red and blue swapped", kPngWithoutAlpha},
    {"ico/image-rs/images/png_rgb8.ico", "create", 32, "red and blue swapped", kPngWithoutAlpha},
    {"ico/image-rs/images/png_rgb8.ico", "load", 32, "red and blue swapped", kPngWithoutAlpha},
    {"ico/image-rs/images/png_rgb8.ico", "create-enlarged", -1, "red and blue swapped",
     kPngWithoutAlpha},
    {"ico/image-rs/images/png_rgb8.ico", "load-enlarged", -1, "red and blue swapped",
     kPngWithoutAlpha},

    {"ico/image-rs/bad/Bad_smile-incorrect-image-length.ico", "load", -1,
     "LoadImage reads it, Tarvello refuses", kFileLoaderReadsOn},
    {"ico/mozilla/ico-png/ico-size-2x2-png.ico", "load", -1, "LoadImage reads it, Tarvello refuses",
     kFileLoaderReadsOn},
    {"ico/mozilla/ico-png/ico-size-3x3-png.ico", "load", -1, "LoadImage reads it, Tarvello refuses",
     kFileLoaderReadsOn},
    {"ico/mozilla/ico-png/ico-size-4x4-png.ico", "load", -1, "LoadImage reads it, Tarvello refuses",
     kFileLoaderReadsOn},
    {"ico/mozilla/ico-png/ico-size-5x5-png.ico", "load", -1, "LoadImage reads it, Tarvello refuses",
     kFileLoaderReadsOn},
    {"ico/pillow/mask_1.cur", "load", -1, "LoadImage reads it, Tarvello refuses",
     kFileLoaderReadsOn},
    {"ico/pillow/mask_L.cur", "load", -1, "LoadImage reads it, Tarvello refuses",
     kFileLoaderReadsOn},

    // The image's header is the 124-byte one with an embedded colour profile.
    {"ico/image-rs/images/bmp_v5_with_icc.ico", "entry", 0, "Windows refuses, Tarvello reads",
     "Wine departure: Wine refuses an icon image whose bitmap header carries a colour "
     "profile; image-rs keeps the file among its good images"},
    {"ico/image-rs/images/bmp_v5_with_icc.ico", "create", -1, "Windows refuses, Tarvello reads",
     "Wine departure: as for entry 0"},
    {"ico/image-rs/images/bmp_v5_with_icc.ico", "load", -1, "Windows refuses, Tarvello reads",
     "Wine departure: as for entry 0"},

    {"ico/image-rs/pr-branches/images/bmp-32bpp-biWidth=biHeight=0.ico", "entry", 0,
     "Tarvello refuses", kEmptyImage},
    {"ico/image-rs/pr-branches/images/bmp-32bpp-biWidth=biHeight=0.ico", "create", -1,
     "Tarvello refuses", kEmptyImage},
    {"ico/image-rs/pr-branches/images/bmp-32bpp-biWidth=biHeight=0.ico", "load", -1,
     "Tarvello refuses", kEmptyImage},
    {"ico/image-rs/pr-branches/images/bmp-biHeight=1.ico", "entry", 0, "Tarvello refuses",
     kEmptyImage},
    {"ico/image-rs/pr-branches/images/bmp-biHeight=1.ico", "create", -1, "Tarvello refuses",
     kEmptyImage},
    {"ico/image-rs/pr-branches/images/bmp-biHeight=1.ico", "load", -1, "Tarvello refuses",
     kEmptyImage},
    {"ico/mozilla/ico-bmp-corrupted/invalid-bpp.ico", "entry", 0, "Tarvello refuses",
     "by design: Tarvello refuses a bit count other than 1, 4, 8, 16, 24 or 32 (here 48); "
     "Wine draws the image anyway"},
    {"ico/mozilla/ico-bmp-corrupted/invalid-bpp.ico", "create", -1, "Tarvello refuses",
     "by design: as for entry 0"},
    {"ico/mozilla/ico-bmp-corrupted/invalid-bpp.ico", "load", -1, "Tarvello refuses",
     "by design: as for entry 0"},

    {"bmpsuite/g/pal8topdown.bmp", "bitmap", 0, "Windows' picture is black",
     "Wine departure: Wine's LoadImage with LR_CREATEDIBSECTION gives a top-down bitmap's "
     "picture as black; the suite counts the file good and Tarvello matches its reference"},
    {"bmpsuite/g/pal8os2.bmp", "bitmap", 0, "colour 1 is #332b00 in Windows, #330000 in Tarvello",
     "Wine departure: Wine gives colour 1 of this core-header (3-byte) colour table the value "
     "of colour 7; the file holds #330000 there, as Tarvello and the suite's reference show"},
    {"bmpsuite/g/rgb16.bmp", "bitmap", 0, "channels one level apart", kSixteenBits},
    {"bmpsuite/g/rgb16bfdef.bmp", "bitmap", 0, "channels one level apart", kSixteenBits},
    {"bmpsuite/g/rgb16-565.bmp", "bitmap", 0, "channels one level apart", kSixteenBits},
    {"bmpsuite/g/rgb16-565pal.bmp", "bitmap", 0, "channels one level apart", kSixteenBits},
    {"made/convert-16.bmp", "bitmap", 0, "channels one level apart", kSixteenBits},
    // Files that claim more colour-table entries than they hold.
    {"bmpsuite/b/badpalettesize.bmp", "bitmap", 0, "Tarvello fails, Windows reads it",
     kColourCountRule},
    {"bmp-extra/image-rs/bad/Bad_clrsUsed.bmp", "bitmap", 0, "Tarvello fails, Windows reads it",
     kColourCountRule},
    {"bmpsuite/b/rgb16-880.bmp", "bitmap", 0, "red channel levels apart",
     "Wine departure: Wine keeps only the top 5 bits of this file's 8-bit red field (0x60 "
     "comes out 99, not 96) though it keeps all 8 of green; the empty blue mask both read as "
     "0, and Tarvello's reds are the file's, as in the suite's reference rgb16-880.png"},
    {"bmpsuite/b/rletopdown.bmp", "bitmap", 0, "Tarvello fails, Windows reads it",
     "Wine departure: Microsoft's BITMAPINFOHEADER documentation says top-down DIBs cannot "
     "be compressed, so Windows' GDI refuses run-length data with a negative height; Wine "
     "decodes it anyway"},
    {"bmpsuite/q/rgba32abf.bmp", "bitmap", 0, "Tarvello fails, Windows reads it",
     "Wine departure: compression 6 (BI_ALPHABITFIELDS) is documented for Windows CE only; "
     "desktop Windows' GDI takes BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_JPEG and BI_PNG, "
     "and Tarvello refuses the rest as it does; Wine reads 6 as bit fields"},
};

// One thing Windows and Tarvello do not agree on.
struct Difference {
  std::string check;
  int arg = 0;
  std::string what;
};

const KnownDifference* knownFor(const std::string& file, const Difference& d) {
  for (const KnownDifference& k : kKnownDifferences) {
    if ((file == k.file || std::string(k.file) == "*") && d.check == k.check &&
        (k.arg == -1 || k.arg == d.arg)) {
      return &k;
    }
  }
  return nullptr;
}

void judge(const std::string& file, const std::vector<Difference>& differences) {
  std::set<const KnownDifference*> seen;
  for (const Difference& d : differences) {
    if (const KnownDifference* known = knownFor(file, d)) {
      seen.insert(known);
      std::cout << "known difference: " << d.check << ' ' << d.arg << ": " << d.what << " ("
                << known->reason << ")\n";
    } else {
      ADD_FAILURE() << file << ": " << d.check << ' ' << d.arg << ": " << d.what;
    }
  }
  for (const KnownDifference& k : kKnownDifferences) {
    if (file == k.file && !seen.count(&k)) {
      ADD_FAILURE() << file << ": the listed difference in " << k.check << ' ' << k.arg << " ("
                    << k.what << ") is no longer seen; take it off the table";
    }
  }
}

// ---- Tarvello's side ---------------------------------------------------------------------

// Tarvello's drawing of an icon, laid out as the probe writes its drawings: over white,
// then over black, 4 bytes a pixel, blue first.
std::vector<std::uint8_t> ourDrawing(const IconPicture& icon) {
  const int width = icon.width();
  const int height = icon.height();
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * height * 8);
  for (bool white : {true, false}) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    std::unique_ptr<Surface> target = CreateDIBSection(info);
    if (white) PatBlt(*target, 0, 0, width, height, WHITENESS);
    DrawIconEx(*target, 0, 0, icon, 0, 0, DI_NORMAL);
    std::vector<Argb> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      readRow(*target, y, row.data());
      for (Argb pixel : row) {
        out.push_back(static_cast<std::uint8_t>(pixel));
        out.push_back(static_cast<std::uint8_t>(pixel >> 8));
        out.push_back(static_cast<std::uint8_t>(pixel >> 16));
        out.push_back(0);
      }
    }
  }
  return out;
}

std::string hexColor(const std::uint8_t* bgr) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", bgr[2], bgr[1], bgr[0]);
  return text;
}

// How two layouts of the same size differ in colour (the fourth byte is not compared):
// nothing when they agree, else the count and the first pixel that differs.
std::optional<std::string> pixelDifference(const std::vector<std::uint8_t>& windows,
                                           const std::vector<std::uint8_t>& ours, int width,
                                           int height) {
  if (windows.size() != ours.size()) {
    return "Windows wrote " + std::to_string(windows.size()) + " bytes for " +
           std::to_string(width) + "x" + std::to_string(height) + ", Tarvello has " +
           std::to_string(ours.size());
  }
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  std::size_t count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < windows.size() / 4; ++i) {
    const std::uint8_t* w = &windows[4 * i];
    const std::uint8_t* o = &ours[4 * i];
    if (w[0] != o[0] || w[1] != o[1] || w[2] != o[2]) {
      if (count++ == 0) first = i;
    }
  }
  if (count == 0) return std::nullopt;
  const std::size_t pixel = first % plane;
  std::ostringstream text;
  text << count << " of " << windows.size() / 4 << " pixels differ; first at (" << pixel % width
       << "," << pixel / width << ")"
       << (windows.size() / 4 > plane ? (first < plane ? " over white" : " over black") : "")
       << ": Windows " << hexColor(&windows[4 * first]) << ", Tarvello "
       << hexColor(&ours[4 * first]);
  return text.str();
}

// How far a resampled drawing strays from Tarvello's nearest-pixel one: a pixel of Windows'
// is within reach when each channel lies inside the range Tarvello's pixels take within
// `radius` of it. Nothing when every pixel is.
std::optional<std::string> resampledDifference(const std::vector<std::uint8_t>& windows,
                                               const std::vector<std::uint8_t>& ours, int width,
                                               int height, int radius) {
  if (windows.size() != ours.size()) return pixelDifference(windows, ours, width, height);
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  std::size_t count = 0;
  std::string first;
  for (std::size_t base = 0; base < windows.size() / 4; base += plane) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* w = &windows[4 * (base + static_cast<std::size_t>(y) * width + x)];
        bool within = true;
        for (int c = 0; c < 3 && within; ++c) {
          int low = 255;
          int high = 0;
          for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
              const int nx = std::clamp(x + dx, 0, width - 1);
              const int ny = std::clamp(y + dy, 0, height - 1);
              const int v = ours[4 * (base + static_cast<std::size_t>(ny) * width + nx) + c];
              low = std::min(low, v);
              high = std::max(high, v);
            }
          }
          within = w[c] >= low && w[c] <= high;
        }
        if (!within && count++ == 0) {
          first = "(" + std::to_string(x) + "," + std::to_string(y) + ")" +
                  (base == 0 ? " over white" : " over black") + ": Windows " + hexColor(w) +
                  ", Tarvello " +
                  hexColor(&ours[4 * (base + static_cast<std::size_t>(y) * width + x)]);
        }
      }
    }
  }
  if (count == 0) return std::nullopt;
  return std::to_string(count) + " of " + std::to_string(windows.size() / 4) +
         " pixels beyond Tarvello's neighbours; first at " + first;
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Whether a picture is made at its image's own size, or larger or smaller than that.
enum class Resampling { kNone, kEnlarged, kShrunk };

// Windows' drawing against Tarvello's picture: both refused, or the same size and pixels.
// A picture made at another size than the image's own is checked as CHECK-enlarged or
// CHECK-shrunk: how the two resample is a matter of its own.
void compareDrawing(const ProbedFile& probed, const std::string& check, int arg,
                    const std::function<std::unique_ptr<IconPicture>()>& ours,
                    std::vector<Difference>& differences,
                    Resampling resampling = Resampling::kNone) {
  auto it = probed.drawn.find({check, arg});
  if (it == probed.drawn.end()) {
    differences.push_back({check, arg, "the probe printed nothing for it"});
    return;
  }
  const Drawn& windows = it->second;
  std::unique_ptr<IconPicture> picture;
  std::string ourFailure;
  try {
    picture = ours();
  } catch (const std::exception& e) {
    ourFailure = e.what();
  }
  if (!windows.failedCall.empty() && !picture) return;
  if (!windows.failedCall.empty()) {
    differences.push_back({check, arg,
                           "Windows' " + windows.failedCall + " fails, Tarvello reads it at " +
                               sizeText(picture->width(), picture->height())});
    return;
  }
  if (!picture) {
    differences.push_back({check, arg,
                           "Tarvello fails (" + ourFailure + "), Windows reads it at " +
                               sizeText(windows.width, windows.height)});
    return;
  }
  if (picture->width() != windows.width || picture->height() != windows.height) {
    differences.push_back({check, arg,
                           "Windows draws it at " + sizeText(windows.width, windows.height) +
                               ", Tarvello at " + sizeText(picture->width(), picture->height())});
    return;
  }
  const std::vector<std::uint8_t> theirs = drawnPixels(windows);
  const std::vector<std::uint8_t> mine = ourDrawing(*picture);
  if (resampling == Resampling::kShrunk) {
    if (auto d = pixelDifference(theirs, mine, windows.width, windows.height)) {
      differences.push_back({check + "-shrunk", arg, *d});
    }
  } else if (resampling == Resampling::kEnlarged) {
    // Enlarging blends at most the source pixels around a point, and Tarvello's nearest
    // picks of those lie within one pixel of it.
    if (auto d = resampledDifference(theirs, mine, windows.width, windows.height, 1)) {
      differences.push_back({check + "-enlarged", arg, *d});
    }
  } else if (auto d = pixelDifference(theirs, mine, windows.width, windows.height)) {
    differences.push_back({check, arg, *d});
  }
}

std::vector<Difference> compareIcon(const ProbeCase& c, const ProbedFile& probed) {
  std::vector<Difference> differences;
  const std::vector<std::uint8_t> file = test::readFile(c.path);
  const std::uint16_t type = iconFileType(file);
  const std::string kind = type == kIconTypeCursor ? "cursor" : "icon";
  if (probed.kind != kind) {
    differences.push_back({"kind", 0, "Windows reads it as " + probed.kind + ", not " + kind});
    return differences;
  }
  const std::size_t count = file[4] | (file[5] << 8);

  for (int size : kSizes) {
    // A directory of no entries has none to pick: Tarvello refuses it, Windows prints no pick.
    const int windows = probed.picks.count(size) ? probed.picks.at(size) : -1;
    const int ours =
        count == 0 ? -1
                   : static_cast<int>(chooseIconEntry(file, count, size, size, kUncountedColors));
    if (windows != ours) {
      differences.push_back({"pick", size,
                             "Windows picks entry " + std::to_string(windows) +
                                 ", Tarvello entry " + std::to_string(ours)});
    }
  }

  for (int i = 0; i < probed.count; ++i) {
    const ICONDIRENTRY entry = readIconEntry(file, static_cast<std::size_t>(i));
    compareDrawing(
        probed, "entry", i,
        [&] {
          const std::optional<ImageSize> own = iconImageSize(file, entry);
          if (!own) throw std::runtime_error("the image's size cannot be read");
          return decodeIconImage(file, entry, own->width, own->height);
        },
        differences);
  }

  // Each size's image is Windows' pick, made at that size, by the resource path and by the
  // file loader; Tarvello's is its decoding of the same entry at that size.
  for (int size : kSizes) {
    const auto pick = probed.picks.find(size);
    if (pick == probed.picks.end() || pick->second < 0) continue;
    const ICONDIRENTRY entry = readIconEntry(file, static_cast<std::size_t>(pick->second));
    auto ours = [&] { return decodeIconImage(file, entry, size, size); };
    const std::optional<ImageSize> own = iconImageSize(file, entry);
    const Resampling resampling = !own || *own == ImageSize{size, size} ? Resampling::kNone
                                  : own->width <= size && own->height <= size
                                      ? Resampling::kEnlarged
                                      : Resampling::kShrunk;
    compareDrawing(probed, "create", size, ours, differences, resampling);
    compareDrawing(probed, "load", size, ours, differences, resampling);
  }
  return differences;
}

std::vector<Difference> compareBitmap(const ProbeCase& c, const ProbedFile& probed) {
  std::vector<Difference> differences;
  auto it = probed.drawn.find({"bitmap", 0});
  if (probed.kind != "bitmap" || it == probed.drawn.end()) {
    differences.push_back({"bitmap", 0, "Windows did not read it as a bitmap"});
    return differences;
  }
  const Drawn& windows = it->second;
  std::unique_ptr<TBitmap> bitmap = std::make_unique<TBitmap>();
  std::string ourFailure;
  try {
    bitmap->LoadFromFile(c.path);
  } catch (const std::exception& e) {
    ourFailure = e.what();
  }
  const Surface* surface = ourFailure.empty() ? bitmap->surface() : nullptr;
  if (!windows.failedCall.empty()) {
    if (surface) {
      differences.push_back({"bitmap", 0,
                             "Windows' " + windows.failedCall + " fails, Tarvello reads it at " +
                                 sizeText(bitmap->Width(), bitmap->Height())});
    }
    return differences;
  }
  if (!surface) {
    differences.push_back({"bitmap", 0,
                           "Tarvello fails (" + ourFailure + "), Windows reads it at " +
                               sizeText(windows.width, windows.height)});
    return differences;
  }
  if (surface->width() != windows.width || surface->height() != windows.height) {
    differences.push_back({"bitmap", 0,
                           "Windows reads it at " + sizeText(windows.width, windows.height) +
                               ", Tarvello at " + sizeText(surface->width(), surface->height())});
    return differences;
  }
  std::vector<std::uint8_t> ours;
  std::vector<Argb> row(static_cast<std::size_t>(surface->width()));
  for (int y = 0; y < surface->height(); ++y) {
    readRow(*surface, y, row.data());
    for (Argb pixel : row) {
      ours.push_back(static_cast<std::uint8_t>(pixel));
      ours.push_back(static_cast<std::uint8_t>(pixel >> 8));
      ours.push_back(static_cast<std::uint8_t>(pixel >> 16));
      ours.push_back(0);
    }
  }
  if (auto d = pixelDifference(drawnPixels(windows), ours, windows.width, windows.height)) {
    differences.push_back({"bitmap", 0, *d});
  }
  return differences;
}

class WindowsReads : public testing::TestWithParam<ProbeCase> {};

TEST_P(WindowsReads, AsTarvelloDoes) {
  // Colours come through the display in force: a 32-bit one, as the probe's screen.
  ScopedDisplay display(Display{});
  const ProbeResults& results = probeResults();
  ASSERT_EQ(results.screenBits, 32) << "the probe's picks assume a 32-bit screen";
  const ProbeCase& c = GetParam();
  auto probed = results.files.find(c.path);
  ASSERT_NE(probed, results.files.end()) << "the probe did not read " << c.path;
  ASSERT_TRUE(probed->second.ended) << "the probe stopped inside " << c.path;
  judge(c.label, c.bitmap ? compareBitmap(c, probed->second) : compareIcon(c, probed->second));
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsReads, testing::ValuesIn(probeCases()),
                         [](const testing::TestParamInfo<ProbeCase>& param) {
                           std::string name = param.param.label;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// ---- Windows' choice of entry ------------------------------------------------------------

// The icons whose picks are compared: those of the public files and the checker's
// fixtures, read here to know them icons, and the icons the tools make.
struct PickCase {
  std::string label;
  std::string path;
};

void PrintTo(const PickCase& c, std::ostream* out) { *out << c.label; }

std::vector<PickCase> pickCases() {
  std::vector<PickCase> cases;
  for (const ProbeCase& c : probeCases()) {
    if (c.bitmap) continue;
    if (c.label.starts_with("made/")) {
      if (hasExtension(c.label, {".ico"})) cases.push_back({c.label, c.path});
      continue;
    }
    const std::vector<std::uint8_t> file = test::readFile(c.path);
    if (file.size() >= kIconDirSize && iconFileType(file) == kIconTypeIcon) {
      cases.push_back({c.label, c.path});
    }
  }
  for (const CheckFixture& fixture : checkFixtures()) {
    if (fixture.bytes.size() >= kIconDirSize && iconFileType(fixture.bytes) == kIconTypeIcon) {
      cases.push_back({"check/" + fixture.name, checkPath(fixture).string()});
    }
  }
  return cases;
}

class WindowsPicks : public testing::TestWithParam<PickCase> {};

// The checker says an entry is never picked by its model of LookupIconIdFromDirectoryEx;
// here the model meets the real call, size by size, on every icon.
TEST_P(WindowsPicks, AsTheCheckerModelsThem) {
  const PickCase& c = GetParam();
  const ProbeResults& results = probeResults();
  ASSERT_EQ(results.screenBits, 32);
  auto probed = results.files.find(c.path);
  ASSERT_NE(probed, results.files.end()) << "the probe did not read " << c.path;
  ASSERT_EQ(probed->second.kind, "icon");
  const std::vector<std::uint8_t> file = test::readFile(c.path);
  const std::optional<IconDirectory> directory = listIconEntries(file);
  ASSERT_TRUE(directory);
  for (int size : kSizes) {
    const auto windows = probed->second.picks.find(size);
    const int theirs = windows == probed->second.picks.end() ? -1 : windows->second;
    const std::optional<std::size_t> model = windowsPick(file, directory->entries, size, 32);
    EXPECT_EQ(model ? static_cast<int>(*model) : -1, theirs) << "at " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(Icons, WindowsPicks, testing::ValuesIn(pickCases()),
                         [](const testing::TestParamInfo<PickCase>& param) {
                           std::string name = param.param.label;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// ---- The checker's grades ----------------------------------------------------------------

// The entries an icon file's header counts.
std::size_t iconFileCount(const std::vector<std::uint8_t>& file) {
  return static_cast<std::size_t>(file[4] | (file[5] << 8));
}

// What Windows (Wine here) does wrong with a checker fixture: refuses it or an image of
// it, draws an entry at a size other than its directory claims, or draws an entry
// otherwise than Tarvello reads it, or, where Tarvello refuses it, otherwise than the
// sound icon's entry the fixture was made from. Empty when it reads the file as Tarvello
// does.
std::vector<std::string> windowsTrouble(const std::string& path, const ProbedFile& probed) {
  std::vector<std::string> trouble;
  if (probed.kind != "icon" && probed.kind != "cursor") {
    trouble.push_back("Windows does not read it as an icon or cursor");
    return trouble;
  }
  if (probed.count == 0) trouble.push_back("Windows finds no entry to draw");
  const std::vector<std::uint8_t> sound = test::soundIcon();
  for (const auto& [key, drawn] : probed.drawn) {
    if (!drawn.failedCall.empty()) {
      trouble.push_back("Windows' " + drawn.failedCall + " fails for " + key.first + " " +
                        std::to_string(key.second));
    }
  }
  const std::vector<std::uint8_t> file = test::readFile(path);
  for (int i = 0; i < probed.count; ++i) {
    auto it = probed.drawn.find({"entry", i});
    if (it == probed.drawn.end() || !it->second.failedCall.empty()) continue;
    const Drawn& windows = it->second;
    const ICONDIRENTRY entry = readIconEntry(file, static_cast<std::size_t>(i));
    const std::string name = "entry " + std::to_string(i);
    if (windows.width != entry.width() || windows.height != entry.height()) {
      trouble.push_back("Windows draws " + name + " at " + sizeText(windows.width, windows.height) +
                        ", its directory says " + sizeText(entry.width(), entry.height()));
      continue;
    }
    std::unique_ptr<IconPicture> ours;
    try {
      ours = decodeIconImage(file, entry, windows.width, windows.height);
    } catch (const std::exception&) {
      if (static_cast<std::size_t>(i) >= iconFileCount(sound)) continue;
      const ICONDIRENTRY intended = readIconEntry(sound, static_cast<std::size_t>(i));
      if (intended.width() != windows.width || intended.height() != windows.height) continue;
      ours = decodeIconImage(sound, intended, windows.width, windows.height);
    }
    if (auto d = pixelDifference(drawnPixels(windows), ourDrawing(*ours), windows.width,
                                 windows.height)) {
      trouble.push_back("Windows draws " + name + " otherwise than Tarvello: " + *d);
    }
  }
  return trouble;
}

// Errors that Wine cannot show, each with the evidence that makes it one: a documented
// requirement, or ImageMagick (a reader in wide use) refusing the file, which the case
// then shows.
struct OtherEvidence {
  const char* fixture;
  int imageMagickRefuses;  // the entry ImageMagick refuses, or -1
  const char* evidence;
};

const OtherEvidence kOtherEvidence[] = {
    {"cursor-named-icon", -1,
     "a cursor's directory keeps its hotspot where an icon's keeps planes and bit count "
     "(Microsoft's ICONDIRENTRY and CURSORDIRENTRY); a reader that trusts the name reads one "
     "as the other"},
    {"icon-named-cursor", -1, "as for cursor-named-icon"},
    {"png-crc", 2,
     "ImageMagick refuses a PNG entry that fails a checksum; Wine draws it, its PNG reader "
     "told to pass over checksums"},
};

// Warnings on which Wine stumbles where Windows does not, each with the reason.
struct WineDeparture {
  const char* fixture;
  const char* reason;
};

const WineDeparture kWineDepartures[] = {
    {"png-rgb",
     "Wine's reader of PNG icon images (user32 load_png) asks libpng for BGR order only for "
     "RGBA images, so an RGB one comes out with red and blue swapped; Windows decodes PNG "
     "images with its own codec, which gives every form in BGRA"},
};

const OtherEvidence* otherEvidence(const std::string& fixture) {
  for (const OtherEvidence& row : kOtherEvidence) {
    if (fixture == row.fixture) return &row;
  }
  return nullptr;
}

const char* wineDeparture(const std::string& fixture) {
  for (const WineDeparture& row : kWineDepartures) {
    if (fixture == row.fixture) return row.reason;
  }
  return nullptr;
}

class CheckGrades : public testing::TestWithParam<CheckFixture> {};

// An error is what Windows refuses, misreads or misdraws (or, where Wine cannot show it, a
// documented requirement or a widely used reader's refusal); a warning is what Windows
// reads as Tarvello does (or where only Wine stumbles, for a reason its source shows).
TEST_P(CheckGrades, FollowWhatWindowsDoes) {
  ScopedDisplay display(Display{});
  const CheckFixture& fixture = GetParam();
  const ProbeResults& results = probeResults();
  auto probed = results.files.find(checkPath(fixture).string());
  ASSERT_NE(probed, results.files.end()) << "the probe did not read " << fixture.name;
  ASSERT_TRUE(probed->second.ended);
  const std::vector<std::string> trouble =
      windowsTrouble(checkPath(fixture).string(), probed->second);
  std::string said;
  for (const std::string& t : trouble) said += "\n  " + t;
  const OtherEvidence* other = otherEvidence(fixture.name);
  const char* wine = wineDeparture(fixture.name);
  if (!fixture.kind) {
    EXPECT_TRUE(trouble.empty()) << fixture.name << ":" << said;
    EXPECT_TRUE(inspectIcon(fixture.bytes, IconKind::Icon, limits::Limits::inForce())
                    .findings.empty());
    return;
  }
  if (severityOf(*fixture.kind) == Severity::Error) {
    EXPECT_FALSE(wine) << "an error needs no Wine departure";
    if (other) {
      EXPECT_TRUE(trouble.empty()) << "Wine shows the fault now; the other evidence can go:"
                                   << said;
      if (other->imageMagickRefuses >= 0) {
        EXPECT_ANY_THROW(
            test::imageMagickPicture(checkPath(fixture).string(), other->imageMagickRefuses))
            << other->evidence;
      }
    } else {
      EXPECT_FALSE(trouble.empty())
          << "graded an error, yet Windows reads it as Tarvello does and no evidence is cited";
    }
  } else {
    EXPECT_FALSE(other) << "a warning needs no evidence of an error";
    if (wine) {
      EXPECT_FALSE(trouble.empty()) << "the listed Wine departure is no longer seen";
    } else {
      EXPECT_TRUE(trouble.empty()) << "graded a warning, yet Windows stumbles:" << said;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CheckGrades, testing::ValuesIn(checkFixtures()),
                         [](const testing::TestParamInfo<CheckFixture>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

class ProgramGrades : public testing::TestWithParam<ProgramFixture> {};

// Windows loads a group's image through the group: an image it names that is not there
// fails at each size whose pick is that entry, which makes it an error; a group's byte
// count that is not its image's size changes nothing Windows does, a warning.
TEST_P(ProgramGrades, FollowWhatWindowsDoes) {
  const ProgramFixture& fixture = GetParam();
  const ProbeResults& results = probeResults();
  auto probed = results.files.find(programPath(fixture).string());
  ASSERT_NE(probed, results.files.end()) << "the probe did not read " << fixture.name;
  ASSERT_TRUE(probed->second.ended);
  ASSERT_EQ(probed->second.kind, "program") << "Windows did not load the library";
  std::vector<int> failed;
  for (const int size : kSizes) {
    const auto drawn = probed->second.drawn.find({"module", size});
    ASSERT_NE(drawn, probed->second.drawn.end()) << size;
    if (!drawn->second.failedCall.empty()) failed.push_back(size);
  }
  const std::unique_ptr<ByteSource> source = memoryByteSource(fixture.bytes);
  const ProgramResources resources = readProgramResources(*source);
  ASSERT_EQ(resources.groups.size(), 1u);
  std::vector<Finding> findings = inspectProgramGroup(resources.groups[0]);
  for (Finding& f : inspectProgramImages(resources)) findings.push_back(std::move(f));
  if (!fixture.kind) {
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(failed, std::vector<int>{});
    return;
  }
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, *fixture.kind);
  if (severityOf(*fixture.kind) == Severity::Error) {
    // 24 picks the missing 24x24 entry; 16, 32 and up pick others and load.
    EXPECT_NE(std::find(failed.begin(), failed.end(), 24), failed.end());
    EXPECT_LT(failed.size(), std::size(kSizes));
  } else {
    EXPECT_EQ(failed, std::vector<int>{}) << "graded a warning, yet Windows fails";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProgramGrades, testing::ValuesIn(programFixtures()),
                         [](const testing::TestParamInfo<ProgramFixture>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// The table names only files the cases read, and each of its rows says why.
TEST(WindowsKnownDifferences, NameFilesOfTheList) {
  std::set<std::string> labels;
  for (const ProbeCase& c : probeCases()) labels.insert(c.label);
  const std::set<std::string> checks = {
      "pick", "entry",       "create",        "create-shrunk", "create-enlarged",
      "load", "load-shrunk", "load-enlarged", "bitmap",        "kind"};
  for (const KnownDifference& k : kKnownDifferences) {
    EXPECT_TRUE(labels.count(k.file) || std::string(k.file) == "*") << k.file;
    EXPECT_TRUE(checks.count(k.check)) << k.file << ": " << k.check;
    EXPECT_NE(std::string(k.reason), "") << k.file;
  }
}

}  // namespace
}  // namespace tarvello

int main(int argc, char** argv) {
  try {
    if (argc == 2 && std::string(argv[1]) == "--prepare-prefix") return tarvello::preparePrefix();
    if (argc == 2 && std::string(argv[1]) == "--probe") return tarvello::probe();
  } catch (const std::exception& e) {
    std::cerr << "windows_tests: " << e.what() << '\n';
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
