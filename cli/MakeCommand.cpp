#include "cli/MakeCommand.h"

#include <exception>
#include <limits>
#include <optional>
#include <ostream>

#include "base/FileNames.h"
#include "base/Messages.h"
#include "cli/Arguments.h"
#include "cli/IconTool.h"
#include "cli/Options.h"
#include "icontool/IconMake.h"
#include "icontool/Sources.h"
#include "io/Save.h"
#include "io/Stream.h"

namespace tarvello::icontool {

namespace {

using cli::NextWord;
using cli::parseNumberPair;
using cli::parseWholeInt;
using cli::readValue;
using cli::Single;
using cli::UsageError;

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

constexpr int kLargestSide = std::numeric_limits<int>::max();

// A preset name or a list of sides; what is wrong comes back as the usage error.
std::optional<UsageError> readSizes(const std::string& option, const NextWord& value,
                                    std::vector<int>& sizes) {
  const std::optional<std::string> text = value();
  if (!text) return cli::wrongValue(option, "sides from 1 to 256, comma-separated, or a preset");
  if (*text == "windows") {
    sizes = kWindowsSizes;
  } else if (*text == "favicon") {
    sizes = kFaviconSizes;
  } else if (*text == "small") {
    sizes = kSmallSizes;
  } else {
    sizes.clear();
    const std::string_view list = *text;
    std::size_t from = 0;
    while (true) {
      const std::size_t comma = list.find(',', from);
      const std::string_view item = list.substr(from, comma - from);
      const std::optional<int> side = parseWholeInt(item, 1, kLargestIconSide);
      if (!side) {
        return UsageError{option, "'" + std::string(item) + "' is not a side from 1 to 256"};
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

std::optional<UsageError> parse(const std::vector<std::string>& arguments, MakeCommand& command) {
  bool targetGiven = false;
  std::optional<UsageError> problem = cli::walkArguments(
      arguments, command.sources,
      [&](const std::string& argument, const NextWord& value) -> std::optional<UsageError> {
        if (argument == "--help" || argument == "-h") {
          command.help = true;
        } else if (argument == "-o" || argument == "--output") {
          if (targetGiven) return UsageError{argument, "only one TARGET can be made"};
          targetGiven = true;
          return readValue(
              argument, value, "a TARGET",
              [](std::string_view text) { return std::optional<std::string>(text); },
              command.target);
        } else if (argument == "--sizes") {
          return readSizes(argument, value, command.options.sizes);
        } else if (argument == "--png-from") {
          return readValue(
              argument, value, "a side of 0 or more",
              [](std::string_view text) { return parseWholeInt(text, 0, kLargestSide); },
              command.options.pngFrom);
        } else if (argument == "--classic") {
          command.options.classic = true;
        } else if (argument == "--hotspot") {
          command.hotspotGiven = true;
          return readValue(
              argument, value, "X,Y, each 0 or more",
              [](std::string_view text) -> std::optional<Hotspot> {
                const auto xy = parseNumberPair(text, ",", 0, kLargestSide, Single::Refused);
                if (!xy) return std::nullopt;
                return Hotspot{static_cast<int>(xy->first), static_cast<int>(xy->second)};
              },
              command.options.hotspot);
        } else {
          return cli::unknownOption(argument);
        }
        return std::nullopt;
      });
  if (problem) return problem;
  if (command.help) return std::nullopt;
  if (command.sources.empty()) return UsageError{std::string(kMake), "no SOURCE given"};
  if (!targetGiven) return UsageError{std::string(kMake), "no -o TARGET given"};
  command.options.cursor = hasFileExtension(command.target, ".cur");
  if (command.hotspotGiven && !command.options.cursor) {
    return UsageError{"--hotspot", "only a cursor, a TARGET ending in .cur, has one"};
  }
  return std::nullopt;
}

}  // namespace

int runMake(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  MakeCommand command;
  if (std::optional<UsageError> problem = parse(arguments, command)) {
    return cli::reportUsage(err, kProgram, *problem);
  }
  if (command.help) {
    out << kMakeUsage;
    return 0;
  }

  // Every source is tried, so one run reports each that cannot be read.
  const limits::Limits caps = limits::Limits::inForce();
  std::vector<Art> art;
  bool allRead = true;
  for (const std::string& source : command.sources) {
    try {
      art.push_back(readArt(readWholeFile(source), caps));
      for (const std::string& warning : art.back().warnings) {
        err << reportLine(kProgram, source, "warning: " + warning) << '\n';
      }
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
