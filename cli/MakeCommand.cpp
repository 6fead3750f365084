#include "cli/MakeCommand.h"

#include <charconv>
#include <exception>
#include <optional>
#include <ostream>

#include "cli/Arguments.h"
#include "cli/IconTool.h"
#include "icontool/IconMake.h"
#include "base/Messages.h"
#include "conversion/PictureKind.h"
#include "graphics/Display.h"
#include "icontool/Sources.h"
#include "io/Stream.h"
#include "io/Save.h"

namespace tarvello::icontool {

namespace {

constexpr std::string_view kMake = "make";

constexpr const char* kMakeUsage =
    "usage: tarvello-icon make [OPTIONS] SOURCE... -o TARGET\n"
    "\n"
    "Makes one icon (.ico) or cursor (a TARGET ending in .cur) of several sizes from\n"
    "bitmap, icon and PNG pictures, told apart by their content. Each size is taken from\n"
    "a source of exactly that size, else resampled from the nearest larger one; an icon\n"
    "source gives one picture for each of its sizes.\n"
    "\n"
    "  -o, --output TARGET  the file to write\n"
    "  --sizes LIST         sides from 1 to 256, comma-separated, or a preset:\n"
    "                       windows (16,20,24,32,40,48,64,256; the default),\n"
    "                       favicon (16,32,48), small (16,24,32,48)\n"
    "  --png-from N         store sizes of N and up as PNG (default 256; 0: none)\n"
    "  --classic            add 8-bit and 4-bit images at 16, 32 and 48\n"
    "  --hotspot X,Y        a cursor's hotspot at the largest size (default 0,0)\n"
    "  --help               show this text\n";

std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A preset name or a list of sides; a problem comes back as its text.
std::optional<std::string> parseSizes(std::string_view text, std::vector<int>& sizes) {
  if (text == "windows") {
    sizes = kWindowsSizes;
  } else if (text == "favicon") {
    sizes = kFaviconSizes;
  } else if (text == "small") {
    sizes = kSmallSizes;
  } else {
    sizes.clear();
    std::size_t from = 0;
    while (true) {
      const std::size_t comma = text.find(',', from);
      const std::string_view item = text.substr(from, comma - from);
      const std::optional<int> side = parseNumber(item);
      if (!side) return "--sizes: '" + std::string(item) + "' is not a size";
      if (*side < 1 || *side > kLargestIconSide) {
        return "--sizes: " + std::string(item) + " is not a side from 1 to 256";
      }
      sizes.push_back(*side);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  return std::nullopt;
}

struct MakeCommand {
  IconMakeOptions options;
  std::vector<std::string> sources;
  std::string target;
  bool hotspotGiven = false;
  bool help = false;
};

using cli::NextWord;
using cli::walkArguments;

std::optional<std::string> parse(const std::vector<std::string>& arguments, MakeCommand& command) {
  bool targetGiven = false;
  std::optional<std::string> problem = walkArguments(
      arguments, command.sources,
      [&](const std::string& argument, const NextWord& value) -> std::optional<std::string> {
        if (argument == "--help" || argument == "-h") {
          command.help = true;
        } else if (argument == "-o" || argument == "--output") {
          std::optional<std::string> text = value();
          if (!text) return argument + " needs a TARGET";
          if (targetGiven) return "only one TARGET can be made";
          command.target = *text;
          targetGiven = true;
        } else if (argument == "--sizes") {
          std::optional<std::string> text = value();
          if (!text) return "--sizes needs a list of sizes or a preset";
          if (std::optional<std::string> wrong = parseSizes(*text, command.options.sizes)) {
            return wrong;
          }
        } else if (argument == "--png-from") {
          std::optional<std::string> text = value();
          std::optional<int> from = text ? parseNumber(*text) : std::nullopt;
          if (!from || *from < 0) return "--png-from takes a side of 0 or more";
          command.options.pngFrom = *from;
        } else if (argument == "--classic") {
          command.options.classic = true;
        } else if (argument == "--hotspot") {
          std::optional<std::string> text = value();
          const std::size_t comma = text ? text->find(',') : std::string::npos;
          std::optional<int> x, y;
          if (comma != std::string::npos) {
            x = parseNumber(std::string_view(*text).substr(0, comma));
            y = parseNumber(std::string_view(*text).substr(comma + 1));
          }
          if (!x || !y || *x < 0 || *y < 0) return "--hotspot takes X,Y, each 0 or more";
          command.options.hotspot = {*x, *y};
          command.hotspotGiven = true;
        } else {
          return "unknown option " + argument;
        }
        return std::nullopt;
      });
  if (problem) return problem;
  if (command.help) return std::nullopt;
  if (command.sources.empty()) return "no SOURCE given";
  if (!targetGiven) return "no TARGET given (-o TARGET)";
  command.options.cursor = upperAscii(extensionOf(command.target)) == ".CUR";
  if (command.hotspotGiven && !command.options.cursor) {
    return "--hotspot is for a cursor, a TARGET ending in .cur";
  }
  return std::nullopt;
}

}  // namespace

int runMake(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  MakeCommand command;
  if (std::optional<std::string> problem = parse(arguments, command)) {
    return usageError(err, kMake, *problem);
  }
  if (command.help) {
    out << kMakeUsage;
    return 0;
  }

  // Icon sources' colours pass through the display in force; a full-colour one keeps
  // them exact.
  ScopedDisplay display(Display{});
  // Every source is tried, so one run reports each that cannot be read.
  std::vector<Art> art;
  bool allRead = true;
  for (const std::string& source : command.sources) {
    try {
      art.push_back(readArt(readWholeFile(source)));
    } catch (...) {
      err << reportLine(kProgram, source, failureMessage(std::current_exception())) << '\n';
      allRead = false;
    }
  }
  if (!allRead) return 1;

  try {
    const MadeIcon made = makeIcon(std::move(art), command.options);
    for (const std::string& warning : made.warnings) {
      err << reportLine(kProgram, command.target, "warning: " + warning) << '\n';
    }
    AtomicFileWriter file(command.target);
    file.writeExact(made.bytes.data(), made.bytes.size());
    file.commit();
  } catch (...) {
    err << reportLine(kProgram, command.target, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tarvello::icontool
