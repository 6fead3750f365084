/*
 * Carries out the make subcommand: it parses arguments into a MakeCommand, reads every source as
 * Art, builds one icon, cursor or macOS icon and writes it. parse first collects options and
 * sources, then checks them together once the target's extension fixes the kind of file. It reads
 * --sizes last, because which sides are allowed depends on that kind. runMake refuses a target
 * that is the same file as a source, reads all sources before making anything, and blames a
 * failure while making on the source the maker names, or else on the target.
 */
#include "cli/MakeCommand.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <ostream>
#include <span>

#include "base/FileNames.h"
#include "base/Messages.h"
#include "cli/Arguments.h"
#include "cli/IconTool.h"
#include "cli/Options.h"
#include "codecs/icns/Icns.h"
#include "icontool/IcnsMake.h"
#include "icontool/IconMake.h"
#include "icontool/ProgramArt.h"
#include "icontool/Sources.h"
#include "io/FileIdentity.h"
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

// The subject of usage errors that belong to no single option, such as a missing SOURCE or TARGET.
constexpr std::string_view kMake = "make";

constexpr const char* kMakeUsage =
    "usage: tarvello-icon make [OPTIONS] SOURCE... -o TARGET\n"
    "\n"
    "Makes one icon (.ico), cursor (.cur) or macOS icon (.icns) of several sizes, as the\n"
    "TARGET's name ends, from bitmap, icon, macOS icon and PNG pictures, told apart by\n"
    "their content. Each size is taken from a source of exactly that size, else resampled\n"
    "from the nearest larger one; an icon source gives one picture for each of its sizes;\n"
    "a Windows program or library (.exe, .dll) gives those of its largest icon or cursor\n"
    "group.\n"
    "\n"
    "  -o, --output TARGET  the file to write\n"
    "  --sizes LIST         sides, comma-separated (1 to 256 in an icon or cursor; 16, 32,\n"
    "                       48, 64, 128, 256, 512 or 1024 in a macOS icon), or a preset:\n"
    "                       windows (16,20,24,32,40,48,64,256; the default),\n"
    "                       favicon (16,32,48), small (16,24,32,48),\n"
    "                       macos (16,32,64,128,256,512,1024; the default for .icns)\n"
    "  --png-from N         store sizes of N and up as PNG (default 256; 0: none)\n"
    "  --classic            add 8-bit and 4-bit images at 16, 32 and 48\n"
    "  --hotspot X,Y        a cursor's hotspot at the largest size (default 0,0)\n"
    "  --group NAME[:LANG]  take a program's icon or cursor group of this name or number\n"
    "                       (in language LANG, as list numbers it; else its first)\n"
    "  --help               show this text\n";

// The upper bound for --png-from and hotspot coordinates; it also lets the hotspot's casts to int
// keep their values.
constexpr int kLargestSide = std::numeric_limits<int>::max();

// What the TARGET's name asks for.
enum class TargetKind { Icon, Cursor, MacIcon };

// Only the name's extension decides; any other name gives nullopt, which parse turns into a usage
// error naming the target.
std::optional<TargetKind> targetKindOf(const std::string& target) {
  if (hasFileExtension(target, ".ico")) return TargetKind::Icon;
  if (hasFileExtension(target, ".cur")) return TargetKind::Cursor;
  if (hasFileExtension(target, ".icns")) return TargetKind::MacIcon;
  return std::nullopt;
}

// "16, 32, 48, 64, 128, 256, 512 or 1024".
std::string macIconSides() {
  const std::span<const int> sides = icnsWritableSides();
  std::string text;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    // Every item but the first is preceded by ", ", and the last by " or ", so sides 16, 32, 48
    // give "16, 32 or 48"; a single side gives just its number.
    if (i > 0) text += i + 1 == sides.size() ? " or " : ", ";
    text += std::to_string(sides[i]);
  }
  return text;
}

// A preset name or a list of sides, read once the target says which sides it can hold;
// what is wrong comes back as the usage error.
std::optional<UsageError> readSizes(const std::string& option, const std::string& text,
                                    TargetKind kind, std::vector<int>& sizes) {
  if (text == "windows") {
    sizes = kWindowsSizes;
  } else if (text == "favicon") {
    sizes = kFaviconSizes;
  } else if (text == "small") {
    sizes = kSmallSizes;
  } else if (text == "macos") {
    sizes = kMacosSizes;
  } else {
    // A given list replaces the defaults instead of adding to them.
    sizes.clear();
    const std::string_view list = text;
    std::size_t from = 0;
    while (true) {
      // With no comma left, comma is npos and comma - from is huge, so substr takes the rest. For
      // "16,32" the first pass reads "16" and sets from to 3; the second finds npos, reads "32"
      // and stops.
      const std::size_t comma = list.find(',', from);
      const std::string_view item = list.substr(from, comma - from);
      if (kind == TargetKind::MacIcon) {
        const std::optional<int> side = parseWholeInt(item, 1, kLargestIcnsSide);
        // A side within range is still refused when icnsCodesForSide gives no type for it.
        if (!side || icnsCodesForSide(*side).empty()) {
          return UsageError{option, "'" + std::string(item) +
                                        "' is not a side a macOS icon holds: " + macIconSides()};
        }
        sizes.push_back(*side);
      } else {
        const std::optional<int> side = parseWholeInt(item, 1, kLargestIconSide);
        if (!side) {
          return UsageError{option, "'" + std::string(item) + "' is not a side from 1 to 256"};
        }
        sizes.push_back(*side);
      }
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  // A preset names sides by desktop; a macOS icon takes only those its types hold.
  if (kind == TargetKind::MacIcon) {
    // Each side of a parsed list already passed this test, so only a preset can fail here.
    for (const int side : sizes) {
      if (icnsCodesForSide(side).empty()) {
        return UsageError{option, "'" + text + "' holds " + std::to_string(side) +
                                      ", not a side a macOS icon holds: " + macIconSides()};
      }
    }
  } else if (std::any_of(sizes.begin(), sizes.end(),
                         [](int side) { return side > kLargestIconSide; })) {
    return UsageError{option, "'" + text + "' holds sides over 256, which only a macOS icon "
                                           "(.icns) holds"};
  }
  return std::nullopt;
}

// Arguments as parsed; some fields only record that an option was seen, so parse can refuse it
// once the target's kind is known.
struct MakeCommand {
  IconMakeOptions options;
  TargetKind kind = TargetKind::Icon;
  std::optional<std::string> sizes;  // as given, read once the target is known
  bool iconOnlyGiven = false;         // --classic or --png-from
  std::vector<std::string> sources;
  std::string target;
  // Kept apart from options.hotspot, whose default value cannot show whether --hotspot was given.
  bool hotspotGiven = false;
  bool help = false;
  std::optional<std::string> group;  // of program sources
};

// walkArguments gathers words that are not options into sources and hands each option to the
// callback; the first error it returns ends parsing.
std::optional<UsageError> parse(const std::vector<std::string>& arguments, MakeCommand& command) {
  bool targetGiven = false;
  std::optional<UsageError> problem = cli::walkArguments(
      arguments, command.sources,
      [&](const std::string& argument, const NextWord& value) -> std::optional<UsageError> {
        if (argument == "--help" || argument == "-h") {
          command.help = true;
        } else if (argument == "-o" || argument == "--output") {
          // A second -o is refused before its value is read.
          if (targetGiven) return UsageError{argument, "only one TARGET can be made"};
          targetGiven = true;
          return readValue(
              argument, value, "a TARGET",
              [](std::string_view text) { return std::optional<std::string>(text); },
              command.target);
        } else if (argument == "--sizes") {
          // value() gives nullopt when no word follows; the text is kept unread until the target's
          // kind is known.
          command.sizes = value();
          if (!command.sizes) {
            return cli::wrongValue(argument, "sides from 1 to 256, comma-separated, or a preset");
          }
        } else if (argument == "--png-from") {
          // Set whether or not the value parses, so a .icns target can name this option as one it
          // does not take.
          command.iconOnlyGiven = true;
          return readValue(
              argument, value, "a side of 0 or more",
              [](std::string_view text) { return parseWholeInt(text, 0, kLargestSide); },
              command.options.pngFrom);
        } else if (argument == "--classic") {
          command.iconOnlyGiven = true;
          command.options.classic = true;
        } else if (argument == "--hotspot") {
          command.hotspotGiven = true;
          return readValue(
              argument, value, "X,Y, each 0 or more",
              [](std::string_view text) -> std::optional<Hotspot> {
                // Both numbers must lie from 0 to kLargestSide.
                const auto xy = parseNumberPair(text, ",", 0, kLargestSide, Single::Refused);
                if (!xy) return std::nullopt;
                return Hotspot{static_cast<int>(xy->first), static_cast<int>(xy->second)};
              },
              command.options.hotspot);
        } else if (argument == "--group") {
          return readValue(
              argument, value, "a group's name or number",
              [](std::string_view text) -> std::optional<std::optional<std::string>> {
                // An empty name is refused as a missing value rather than taken as a group name.
                if (text.empty()) return std::nullopt;
                return std::optional<std::string>(text);
              },
              command.group);
        } else {
          return cli::unknownOption(argument);
        }
        return std::nullopt;
      });
  if (problem) return problem;
  // With --help no other check applies, so help is shown even without sources or a target.
  if (command.help) return std::nullopt;
  if (command.sources.empty()) return UsageError{std::string(kMake), "no SOURCE given"};
  if (!targetGiven) return UsageError{std::string(kMake), "no -o TARGET given"};
  const std::optional<TargetKind> kind = targetKindOf(command.target);
  if (!kind) {
    return UsageError{command.target,
                      "make writes only icons, cursors and macOS icons, names ending in .ico, "
                      ".cur or .icns"};
  }
  command.kind = *kind;
  // Whether a cursor is made follows only from the target's extension.
  command.options.cursor = command.kind == TargetKind::Cursor;
  if (command.hotspotGiven && !command.options.cursor) {
    return UsageError{"--hotspot", "only a cursor, a TARGET ending in .cur, has one"};
  }
  // A macOS icon starts from the macOS preset; a later --sizes may replace it.
  if (command.kind == TargetKind::MacIcon) {
    if (command.iconOnlyGiven) {
      return UsageError{command.options.classic ? "--classic" : "--png-from",
                        "a macOS icon stores each size as its type asks"};
    }
    command.options.sizes = kMacosSizes;
  }
  if (command.sizes) {
    // The result of reading the sizes is parse's own result, so a bad list is reported like any
    // other usage error.
    return readSizes("--sizes", *command.sizes, command.kind, command.options.sizes);
  }
  return std::nullopt;
}

}  // namespace

int runMake(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  MakeCommand command;
  if (std::optional<UsageError> problem = parse(arguments, command)) {
    // A usage problem is reported on err and its status returned; nothing is read or written.
    return cli::reportUsage(err, kProgram, *problem);
  }
  if (command.help) {
    out << kMakeUsage;
    return 0;
  }

  // The target is never one of the sources, by name or through a link: writing it would
  // replace a picture the user still has with an icon made from it.
  if (const std::optional<FileIdentity> target = identityOf(command.target)) {
    // When the target does not exist yet, identityOf gives nullopt and no source is compared. A
    // source with no identity never equals an existing target.
    for (const std::string& source : command.sources) {
      if (identityOf(source) == target) {
        err << reportLine(kProgram, command.target,
                          "the target is the source " + source + "; left as it is")
            << '\n';
        return 1;
      }
    }
  }

  // Every source is tried, so one run reports each that cannot be read.
  const limits::Limits caps = limits::Limits::inForce();
  std::vector<Art> art;
  bool allRead = true;
  for (const std::string& source : command.sources) {
    try {
      std::vector<std::uint8_t> bytes = readWholeFile(source);
      if (command.group) {
        // With --group every source is read as a program file's group of that name or number.
        art.push_back(readArtOfGroup(bytes, *command.group, caps));
      } else {
        art.push_back(streamArt(std::move(bytes), caps));
      }
      // Warnings are printed for each source that was read, even though making may still fail
      // later.
      for (const std::string& warning : art.back().warnings) {
        err << reportLine(kProgram, source, "warning: " + warning) << '\n';
      }
    } catch (...) {
      err << reportLine(kProgram, source, failureMessage(std::current_exception())) << '\n';
      allRead = false;
    }
  }
  // Nothing is made or written unless every source was read.
  if (!allRead) return 1;

  // A source's pixels are read while the icon is made, so a failure then may be its own.
  std::size_t failedSource = command.sources.size();
  try {
    const MadeIcon made = command.kind == TargetKind::MacIcon
                              ? makeIcns(std::move(art), command.options.sizes, &failedSource)
                              : makeIcon(std::move(art), command.options, &failedSource);
    for (const std::string& warning : made.warnings) {
      err << reportLine(kProgram, command.target, "warning: " + warning) << '\n';
    }
    // The bytes go through AtomicFileWriter and are committed only after all of them are written.
    AtomicFileWriter file(command.target);
    file.writeExact(made.bytes.data(), made.bytes.size());
    file.commit();
  } catch (...) {
    // The failure is reported against the source the maker named, else against the target.
    const std::string& path =
        failedSource < command.sources.size() ? command.sources[failedSource] : command.target;
    err << reportLine(kProgram, path, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tarvello::icontool
