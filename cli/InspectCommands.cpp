#include "cli/InspectCommands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>
#include <set>
#include <span>
#include <sstream>

#include "base/Errors.h"
#include "base/Messages.h"
#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/IconTool.h"
#include "cli/Options.h"
#include "cli/ProgramFiles.h"
#include "codecs/bmp/AlphaBitmap.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/png/PngWrite.h"
#include "io/Save.h"
#include "io/Stream.h"

namespace tarvello::icontool {

namespace {

constexpr const char* kListUsage =
    "usage: tarvello-icon list [--json] [--jobs N] FILE...\n"
    "\n"
    "Lists each entry of icon and cursor files: its index, the size the directory claims\n"
    "and the size its image has (both when they differ), bits per pixel, BMP or PNG, its\n"
    "bytes and offset, and a cursor's hotspot. Each icon or cursor group of a Windows\n"
    "program or library is listed as the file that extract --format ico writes.\n"
    "\n"
    "  --json    one JSON array for all the files, an object per file\n"
    "  --jobs N  read N files at a time (default: one per processor)\n";

constexpr const char* kCheckUsage =
    "usage: tarvello-icon check [--strict] [--jobs N] FILE...\n"
    "\n"
    "Reads every entry of icon and cursor files and reports each defect on a line of its\n"
    "own, as FILE: error: ... or FILE: warning: .... Exit status 0 without errors, 1 with\n"
    "any error. Each group of a Windows program or library is checked on its own.\n"
    "\n"
    "  --strict  warnings count as errors\n"
    "  --jobs N  check N files at a time (default: one per processor)\n";

constexpr const char* kExtractUsage =
    "usage: tarvello-icon extract [-d DIR] [--format png|bmp|ico]\n"
    "                             [--entry N|WxH|largest|smallest] [--jobs N] FILE...\n"
    "\n"
    "Writes each image of icon and cursor files as a picture of its own, named\n"
    "NAME_INDEX_WxH_BPP.png (or .bmp), and prints each path written. The images of a\n"
    "Windows program's or library's group GROUP in language LANG are named\n"
    "NAME_GROUP_LANG_INDEX_WxH_BPP.png.\n"
    "\n"
    "  -d DIR     the folder to write into (default: the working folder)\n"
    "  --format   png: 8-bit RGBA PNG (default); bmp: 32-bit bitmap with alpha;\n"
    "             ico: each group of a program as a whole NAME_GROUP_LANG.ico (or .cur)\n"
    "  --entry    only the image with this index, this size, or the largest or smallest\n"
    "  --jobs N   take N files apart at a time (default: one per processor)\n";

// "PATH: MESSAGE." with the path and message escaped as report lines escape them, so a
// file's lines stay one line each whatever its name holds.
std::string pathLine(const std::string& path, const std::string& message) {
  return reportLine(path, message);
}

std::string findingLine(const std::string& path, const Finding& finding) {
  const char* severity = severityOf(finding.kind) == Severity::Error ? "error: " : "warning: ";
  return pathLine(path, severity + finding.message);
}

const char* kindName(IconKind kind) { return kind == IconKind::Icon ? "icon" : "cursor"; }

const char* formatName(const EntryFacts& facts) {
  if (!facts.format) return "no data";
  return *facts.format == ImageFormat::Png ? "PNG" : "BMP";
}

// The file's bytes, or a report on `err` and nothing.
std::optional<std::vector<std::uint8_t>> readOrReport(const std::string& path, std::ostream& err) {
  try {
    return readWholeFile(path);
  } catch (...) {
    err << reportLine(kProgram, path, failureMessage(std::current_exception())) << '\n';
    return std::nullopt;
  }
}

// The inspection of a file that is an icon or cursor, or a report on `err` and nothing.
std::optional<IconInspection> inspectOrReport(const std::string& path,
                                              std::span<const std::uint8_t> file,
                                              const limits::Limits& caps, std::ostream& err) {
  IconInspection inspection = inspectIcon(file, kindFromName(path), caps);
  if (inspection.kind) return inspection;
  err << reportLine(kProgram, path, inspection.findings.front().message) << '\n';
  return std::nullopt;
}

void writeListLine(const EntryFacts& facts, IconKind kind, std::ostream& out) {
  out << "  " << facts.index << ": " << facts.claimedWidth << 'x' << facts.claimedHeight;
  if (!facts.imageSize) {
    out << " in the directory, image size unknown";
  } else if (facts.imageSize->width != facts.claimedWidth ||
             facts.imageSize->height != facts.claimedHeight) {
    out << " in the directory, " << facts.imageSize->width << 'x' << facts.imageSize->height
        << " in the image";
  }
  out << ", ";
  if (facts.bitsPerPixel) {
    out << *facts.bitsPerPixel;
  } else {
    out << '?';
  }
  out << " bpp, " << formatName(facts) << ", " << facts.entry.dwBytesInRes << " bytes at offset "
      << facts.entry.dwImageOffset;
  if (kind == IconKind::Cursor) {
    out << ", hotspot " << facts.entry.wPlanes << ',' << facts.entry.wBitCount;
  }
  out << '\n';
}

void writeJsonString(std::string_view text, std::ostream& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20) {
      out << "\\u00" << kHex[byte >> 4] << kHex[byte & 15];
    } else {
      out << c;
    }
  }
  out << '"';
}

// Keys always in the same order, so scripts and tests can compare the text itself.
void writeJson(const std::string& path, const ResourceGroup* group,
               const IconInspection& inspection, std::ostream& out) {
  const bool cursor = inspection.kind == IconKind::Cursor;
  out << "{\"file\": ";
  writeJsonString(path, out);
  if (group) {
    out << ", \"group\": {";
    if (group->name.id) {
      out << "\"id\": " << *group->name.id;
    } else {
      out << "\"name\": ";
      writeJsonString(group->name.text, out);
    }
    out << ", \"language\": " << group->language << '}';
  }
  out << ", \"type\": \"" << kindName(*inspection.kind)
      << "\", \"count\": " << inspection.declaredCount << ", \"entries\": [";
  for (std::size_t i = 0; i < inspection.entries.size(); ++i) {
    const EntryFacts& facts = inspection.entries[i];
    const ICONDIRENTRY& entry = facts.entry;
    out << (i == 0 ? "\n  " : ",\n  ") << "{\"index\": " << facts.index
        << ", \"directory\": {\"width\": " << facts.claimedWidth
        << ", \"height\": " << facts.claimedHeight << ", \"colors\": " << int{entry.bColorCount};
    if (cursor) {
      out << ", \"hotspot\": {\"x\": " << entry.wPlanes << ", \"y\": " << entry.wBitCount << '}';
    } else {
      out << ", \"planes\": " << entry.wPlanes << ", \"bitCount\": " << entry.wBitCount;
    }
    out << "}, \"image\": ";
    if (facts.imageSize) {
      out << "{\"width\": " << facts.imageSize->width << ", \"height\": " << facts.imageSize->height
          << '}';
    } else {
      out << "null";
    }
    out << ", \"bitsPerPixel\": ";
    if (facts.bitsPerPixel) {
      out << *facts.bitsPerPixel;
    } else {
      out << "null";
    }
    out << ", \"format\": ";
    if (facts.format) {
      out << '"' << formatName(facts) << '"';
    } else {
      out << "null";
    }
    out << ", \"bytes\": " << entry.dwBytesInRes << ", \"offset\": " << entry.dwImageOffset << '}';
  }
  out << (inspection.entries.empty() ? "]}" : "\n]}");
}

// The command line of a subcommand that takes files: the files, how many are handled at
// a time (--jobs; 0: one per processor the program may use) and --help.
struct FileCommand {
  std::vector<std::string> files;
  unsigned jobs = 0;
  bool help = false;
};

// Reads a subcommand's arguments: --help and --jobs here, every other option through
// `readOwn`, which refuses those it does not know. Without --help, no file is a usage
// error of the subcommand.
std::optional<cli::UsageError> parseFileCommand(std::string_view name,
                                                const std::vector<std::string>& arguments,
                                                FileCommand& command,
                                                const cli::OptionReader& readOwn) {
  const cli::OptionReader readOption =
      [&](const std::string& argument,
          const cli::NextWord& value) -> std::optional<cli::UsageError> {
    if (argument == "--help" || argument == "-h") {
      command.help = true;
      return std::nullopt;
    }
    if (argument == "--jobs") return cli::readJobs(argument, value, command.jobs);
    return readOwn(argument, value);
  };
  std::optional<cli::UsageError> problem = cli::walkArguments(arguments, command.files, readOption);
  if (problem) return problem;
  if (!command.help && command.files.empty()) {
    return cli::UsageError{std::string(name), "no FILE given"};
  }
  return std::nullopt;
}

unsigned workersOf(const FileCommand& command) {
  return command.jobs != 0 ? command.jobs : batch::availableProcessors();
}

std::string extractName(const std::string& stem, const EntryFacts& facts, bool bitmap) {
  return stem + "_" + std::to_string(facts.index) + "_" +
         std::to_string(facts.imageSize ? facts.imageSize->width : facts.claimedWidth) + "x" +
         std::to_string(facts.imageSize ? facts.imageSize->height : facts.claimedHeight) + "_" +
         std::to_string(facts.bitsPerPixel.value_or(0)) + (bitmap ? ".bmp" : ".png");
}

}  // namespace

// What listFile does for one icon: `label` names it in reports, `path` is the file's.
int listIcon(const std::string& label, const std::string& path, const ResourceGroup* group,
             std::span<const std::uint8_t> bytes, bool json, const limits::Limits& caps,
             std::ostream& out, std::ostream& err) {
  const std::optional<IconInspection> inspection = inspectOrReport(label, bytes, caps, err);
  if (!inspection) return 1;
  if (json) {
    writeJson(path, group, *inspection, out);
    return 0;
  }
  const std::size_t count = inspection->declaredCount;
  std::string summary = std::string(kindName(*inspection->kind)) + ", " + std::to_string(count) +
                        (count == 1 ? " entry" : " entries");
  if (inspection->entries.size() < count) {
    summary += " (" + std::to_string(inspection->entries.size()) + " in the file)";
  }
  out << pathLine(label, "") << summary << '\n';
  for (const EntryFacts& facts : inspection->entries) {
    writeListLine(facts, *inspection->kind, out);
  }
  return 0;
}

// What checkFile does for one icon, named `label` in its findings.
int checkIcon(const std::string& label, std::span<const std::uint8_t> bytes, bool strict,
              const limits::Limits& caps, std::ostream& out) {
  const IconInspection inspection = inspectIcon(bytes, kindFromName(label), caps);
  for (const Finding& finding : inspection.findings) out << findingLine(label, finding) << '\n';
  return inspection.hasErrors() || (strict && inspection.hasWarnings()) ? 1 : 0;
}

// What extractFile does for one icon: `path` names it in reports (a program's group by
// its label), its pictures are named after `stem`.
int extractIcon(const std::string& path, const std::string& stem,
                std::span<const std::uint8_t> file, const ExtractOptions& options,
                const limits::Limits& caps, std::ostream& out, std::ostream& err) {
  const std::optional<IconInspection> inspection = inspectOrReport(path, file, caps, err);
  if (!inspection) return 1;
  std::vector<const EntryFacts*> chosen;
  try {
    if (options.entry) {
      chosen.push_back(
          &inspection->entries.at(resolveEntryChoice(inspection->entries, *options.entry)));
    } else {
      for (const EntryFacts& facts : inspection->entries) chosen.push_back(&facts);
    }
  } catch (...) {
    err << reportLine(kProgram, path, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
  int status = 0;
  for (const EntryFacts* facts : chosen) {
    const std::string target =
        (std::filesystem::path(options.directory) / extractName(stem, *facts, options.bitmap))
            .string();
    try {
      const RgbaImage image = decodeIconEntryRgba(file, facts->entry, caps);
      const std::vector<std::uint8_t> bytes =
          options.bitmap ? encodeAlphaBitmap(image) : encodePng(image);
      AtomicFileWriter writer(target);
      writer.writeExact(bytes.data(), bytes.size());
      writer.commit();
      out << target << '\n';
    } catch (...) {
      err << reportLine(kProgram, path,
                        "entry " + std::to_string(facts->index) + ": " +
                            failureMessage(std::current_exception()))
          << '\n';
      status = 1;
    }
  }
  return status;
}

// Failures of a program file or of its groups, reported as a file that cannot be read is.
FailureReport reportOn(std::ostream& err) {
  return [&err](const std::string& where, const std::string& message) {
    err << reportLine(kProgram, where, message) << '\n';
  };
}

int listFile(const std::string& path, bool json, const limits::Limits& caps, std::ostream& out,
             std::ostream& err) {
  const std::optional<std::vector<std::uint8_t>> file = readOrReport(path, err);
  if (!file) return 1;
  if (isProgramFile(*file)) {
    bool first = true;
    return forEachProgramIcon(path, *file, reportOn(err), [&](const ProgramIcon& icon) {
      if (json && !first) out << ",\n";
      first = false;
      return listIcon(icon.label, path, icon.group, icon.bytes, json, caps, out, err);
    });
  }
  return listIcon(path, path, nullptr, *file, json, caps, out, err);
}

int checkFile(const std::string& path, bool strict, const limits::Limits& caps, std::ostream& out,
              std::ostream& err) {
  const std::optional<std::vector<std::uint8_t>> file = readOrReport(path, err);
  if (!file) return 1;
  if (isProgramFile(*file)) {
    const FailureReport asError = [&out](const std::string& where, const std::string& message) {
      out << pathLine(where, "error: " + message) << '\n';
    };
    return forEachProgramIcon(path, *file, asError, [&](const ProgramIcon& icon) {
      return checkIcon(icon.label, icon.bytes, strict, caps, out);
    });
  }
  return checkIcon(path, *file, strict, caps, out);
}

int extractFile(const std::string& path, const ExtractOptions& options, const limits::Limits& caps,
                std::ostream& out, std::ostream& err) {
  const std::optional<std::vector<std::uint8_t>> file = readOrReport(path, err);
  if (!file) return 1;
  if (isProgramFile(*file)) {
    return forEachProgramIcon(path, *file, reportOn(err), [&](const ProgramIcon& icon) {
      if (options.wholeIcons) return writeProgramIcon(icon, options.directory, out, err);
      return extractIcon(icon.label, icon.stem, icon.bytes, options, caps, out, err);
    });
  }
  if (options.wholeIcons) {
    err << reportLine(kProgram, path, kWholeIconsOfProgramsOnly) << '\n';
    return 1;
  }
  return extractIcon(path, std::filesystem::path(path).stem().string(), *file, options, caps, out,
                     err);
}

int runList(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  FileCommand line;
  bool json = false;
  const auto problem = parseFileCommand(
      "list", arguments, line,
      [&](const std::string& argument, const cli::NextWord&) -> std::optional<cli::UsageError> {
        if (argument != "--json") return cli::unknownOption(argument);
        json = true;
        return std::nullopt;
      });
  if (problem) return cli::reportUsage(err, kProgram, *problem);
  if (line.help) {
    out << kListUsage;
    return 0;
  }
  // The files are read side by side; each one's lines, or its JSON object, are kept until
  // the array can be put together in the order the files were given.
  const limits::Limits caps = limits::Limits::inForce();
  std::vector<std::string> objects(line.files.size());
  std::vector<int> statuses(line.files.size(), 0);
  std::vector<batch::Job> jobs;
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    jobs.push_back([&, i](std::ostream& jobOut, std::ostream& jobErr) {
      std::ostringstream object;
      statuses[i] = listFile(line.files[i], json, caps, json ? object : jobOut, jobErr);
      objects[i] = object.str();
      return statuses[i];
    });
  }
  std::ostringstream lines;
  const int status = batch::run(jobs, workersOf(line), json ? lines : out, err);
  if (!json) return status;
  bool first = true;
  out << '[';
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].empty()) {
      out << (first ? "\n" : ",\n");
      first = false;
    }
    out << objects[i];
  }
  out << (first ? "]\n" : "\n]\n");
  return status;
}

int runCheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  FileCommand line;
  bool strict = false;
  const auto problem = parseFileCommand(
      "check", arguments, line,
      [&](const std::string& argument, const cli::NextWord&) -> std::optional<cli::UsageError> {
        if (argument != "--strict") return cli::unknownOption(argument);
        strict = true;
        return std::nullopt;
      });
  if (problem) return cli::reportUsage(err, kProgram, *problem);
  if (line.help) {
    out << kCheckUsage;
    return 0;
  }
  const limits::Limits caps = limits::Limits::inForce();
  std::vector<batch::Job> jobs;
  for (const std::string& path : line.files) {
    jobs.push_back([&path, strict, &caps](std::ostream& jobOut, std::ostream& jobErr) {
      return checkFile(path, strict, caps, jobOut, jobErr);
    });
  }
  return batch::run(jobs, workersOf(line), out, err);
}

int runExtract(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  FileCommand line;
  ExtractOptions options;
  const auto problem = parseFileCommand(
      "extract", arguments, line,
      [&](const std::string& argument,
          const cli::NextWord& value) -> std::optional<cli::UsageError> {
        if (argument == "-d") {
          return cli::readValue(
              argument, value, "a folder",
              [](std::string_view text) { return std::optional<std::string>(text); },
              options.directory);
        }
        if (argument == "--format") {
          std::string format;
          auto wrong = cli::readValue(
              argument, value, "png, bmp or ico",
              [](std::string_view text) -> std::optional<std::string> {
                if (text != "png" && text != "bmp" && text != "ico") return std::nullopt;
                return std::string(text);
              },
              format);
          options.bitmap = format == "bmp";
          options.wholeIcons = format == "ico";
          return wrong;
        }
        if (argument == "--entry") return cli::readEntry(argument, value, options.entry);
        return cli::unknownOption(argument);
      });
  if (problem) return cli::reportUsage(err, kProgram, *problem);
  if (line.help) {
    out << kExtractUsage;
    return 0;
  }
  if (options.wholeIcons && options.entry) {
    return cli::reportUsage(err, kProgram,
                            {"--entry", "chooses images, and --format ico writes whole groups"});
  }
  unsigned workers = workersOf(line);
  // Files of one name in different folders write pictures of the same names, and the later
  // file's must be the ones left, as one file after the other leaves them.
  std::set<std::string> stems;
  for (const std::string& path : line.files) {
    if (!stems.insert(std::filesystem::path(path).stem().string()).second) workers = 1;
  }
  const limits::Limits caps = limits::Limits::inForce();
  std::vector<batch::Job> jobs;
  for (const std::string& path : line.files) {
    jobs.push_back([&path, &options, &caps](std::ostream& jobOut, std::ostream& jobErr) {
      return extractFile(path, options, caps, jobOut, jobErr);
    });
  }
  return batch::run(jobs, workers, out, err);
}

}  // namespace tarvello::icontool
