#include "cli/InspectCommands.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <sstream>

#include "base/Errors.h"
#include "base/Messages.h"
#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/IcnsInspect.h"
#include "cli/IconTool.h"
#include "cli/ProgramFiles.h"
#include "cli/Options.h"
#include "codecs/bmp/AlphaBitmap.h"
#include "codecs/icns/Icns.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/pe/Pe.h"
#include "codecs/pe/ProgramResources.h"
#include "codecs/png/Png.h"
#include "codecs/png/PngRowWriter.h"
#include "codecs/png/PngWrite.h"
#include "icontool/IcnsCheck.h"
#include "io/ByteSource.h"
#include "io/FileIdentity.h"
#include "io/Save.h"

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

// A file opened to be read: an icon or cursor through its directory (its header and
// directory held, its entries' data read only when asked for), a Windows program through
// its resource directory (its groups' images read when each is given back), or, whole, a
// macOS icon, whose images follow one another with no directory to read them by. The file
// is opened once, so a pipe is read once.
struct OpenIcon {
  std::unique_ptr<ByteSource> source;
  std::unique_ptr<IconFileReader> reader;
  std::optional<std::vector<std::uint8_t>> icns;
  bool program = false;
  // A file read whole that turned out to be neither, read again from memory.
  std::vector<std::uint8_t> held;
};

// The whole of a file, up to the storage cap.
std::vector<std::uint8_t> readWhole(const std::string& path, ByteSource& source) {
  const std::uint64_t size = source.size();
  const auto cap = static_cast<std::uint64_t>(limits::maxStorageBytes());
  if (size > cap) {
    throw EFOpenError(path, EFBIG,
                      "a file read whole is read up to " + limits::byteCountText(cap));
  }
  return source.read(0, static_cast<std::size_t>(size));
}

OpenIcon openIcon(const std::string& path, const limits::Limits& caps) {
  OpenIcon file;
  file.source = openByteSource(path);
  const std::vector<std::uint8_t> head = file.source->read(0, kIcnsHeaderSize);
  if (hasIcnsSignature(head)) {
    file.icns = readWhole(path, *file.source);
    return file;
  }
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
    if (isProgramFile(*file.source)) {
      file.program = true;
      return file;
    }
    file.held = readWhole(path, *file.source);
    file.source = memoryByteSource(file.held);
  }
  file.reader = std::make_unique<IconFileReader>(*file.source, caps);
  return file;
}

// An icon or cursor file held in memory, read through its directory as a file is.
OpenIcon openIconBytes(std::span<const std::uint8_t> bytes, const limits::Limits& caps) {
  OpenIcon file;
  file.source = memoryByteSource(bytes);
  file.reader = std::make_unique<IconFileReader>(*file.source, caps);
  return file;
}

// Failures of a program file or of its groups, reported as a file that cannot be read is.
FailureReport reportOn(std::ostream& err) {
  return [&err](const std::string& where, const std::string& message) {
    err << reportLine(kProgram, where, message) << '\n';
  };
}

// Runs one file's work, turning a failure into its report line on `err` and status 1.
template <typename Work>
int reportingFailure(const std::string& path, std::ostream& err, Work work) {
  try {
    return work();
  } catch (...) {
    err << reportLine(kProgram, path, failureMessage(std::current_exception())) << '\n';
    return 1;
  }
}

// The directory of a file that is an icon or cursor, or a report on `err` of what the file
// is instead, and nothing.
std::optional<IconDirectory> listOrReport(const std::string& path, IconFileReader& file,
                                          const limits::Limits& caps, std::ostream& err) {
  std::optional<IconDirectory> directory = listIconEntries(file);
  if (directory) return directory;
  // What the file is instead is told by its first bytes alone.
  const IconInspection inspection = inspectIcon(file, kindFromName(path), caps);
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

constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it starts
// with a byte that begins none: a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF, or a sequence cut short.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms of the same code points
    if (lead == 0xED) high = 0x9F;  // UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// A JSON string of the text: every byte that begins no well-formed UTF-8 sequence becomes
// U+FFFD, so the document stays valid JSON whatever bytes a file name holds.
void writeJsonString(std::string_view text, std::ostream& out) {
  out << '"';
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    const char c = text.front();
    const auto byte = static_cast<unsigned char>(c);
    if (length == 0) {
      out << "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20) {
      out << "\\u00" << kHexDigits[byte >> 4] << kHexDigits[byte & 15];
    } else {
      out << text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  out << '"';
}

// Keys always in the same order, so scripts and tests can compare the text itself. A file
// name that is not UTF-8 is given readably in "file" and exactly, as hexadecimal digits of
// its bytes, in "fileBytes".
void writeJsonFileName(const std::string& path, std::ostream& out) {
  out << "{\"file\": ";
  writeJsonString(path, out);
  if (!isUtf8(path)) {
    out << ", \"fileBytes\": \"";
    for (const char c : path) {
      const auto byte = static_cast<unsigned char>(c);
      out << kHexDigits[byte >> 4] << kHexDigits[byte & 15];
    }
    out << '"';
  }
}

void writeJson(const std::string& path, const ResourceGroup* group,
               const IconDirectory& directory, std::ostream& out) {
  const bool cursor = directory.kind == IconKind::Cursor;
  writeJsonFileName(path, out);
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
  out << ", \"type\": \"" << kindName(directory.kind)
      << "\", \"count\": " << directory.declaredCount << ", \"entries\": [";
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const EntryFacts& facts = directory.entries[i];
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
  out << (directory.entries.empty() ? "]}" : "\n]}");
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

namespace {

// What list does for one icon or cursor: `label` names it in reports, `path` is the file's.
int listIcon(const std::string& label, const std::string& path, const ResourceGroup* group,
             IconFileReader& reader, bool json, const limits::Limits& caps, std::ostream& out,
             std::ostream& err) {
  const std::optional<IconDirectory> directory = listOrReport(label, reader, caps, err);
  if (!directory) return 1;
  if (json) {
    writeJson(path, group, *directory, out);
    return 0;
  }
  const std::size_t count = directory->declaredCount;
  std::string summary = std::string(kindName(directory->kind)) + ", " + std::to_string(count) +
                        (count == 1 ? " entry" : " entries");
  if (directory->entries.size() < count) {
    summary += " (" + std::to_string(directory->entries.size()) + " in the file)";
  }
  out << pathLine(label, "") << summary << '\n';
  for (const EntryFacts& facts : directory->entries) writeListLine(facts, directory->kind, out);
  return 0;
}

// What check does for one icon or cursor, named `label` in its findings.
int checkIcon(const std::string& label, IconFileReader& reader, bool strict,
              const limits::Limits& caps, std::ostream& out) {
  const IconInspection inspection = inspectIcon(reader, kindFromName(label), caps);
  for (const Finding& finding : inspection.findings) out << findingLine(label, finding) << '\n';
  return inspection.hasErrors() || (strict && inspection.hasWarnings()) ? 1 : 0;
}

}  // namespace

int listFile(const std::string& path, bool json, const limits::Limits& caps, std::ostream& out,
             std::ostream& err) {
  return reportingFailure(path, err, [&] {
    OpenIcon file = openIcon(path, caps);
    if (file.icns) {
      if (!json) return listIcns(path, *file.icns, caps, out);
      writeJsonFileName(path, out);
      out << ", ";
      writeIcnsJsonBody(*file.icns, caps, out);
      return 0;
    }
    if (file.program) {
      bool first = true;
      return forEachProgramIcon(path, *file.source, reportOn(err), [&](const ProgramIcon& icon) {
        if (json && !first) out << ",\n";
        first = false;
        OpenIcon group = openIconBytes(icon.bytes, caps);
        return listIcon(icon.label, path, icon.group, *group.reader, json, caps, out, err);
      });
    }
    return listIcon(path, path, nullptr, *file.reader, json, caps, out, err);
  });
}

int checkFile(const std::string& path, bool strict, const limits::Limits& caps, std::ostream& out,
              std::ostream& err) {
  return reportingFailure(path, err, [&] {
    OpenIcon file = openIcon(path, caps);
    if (file.icns) return checkIcns(path, *file.icns, strict, caps, out);
    if (file.program) {
      return checkProgram(path, *file.source, strict, out, [&](const ProgramIcon& icon) {
        OpenIcon group = openIconBytes(icon.bytes, caps);
        return checkIcon(icon.label, *group.reader, strict, caps, out);
      });
    }
    return checkIcon(path, *file.reader, strict, caps, out);
  });
}

namespace {

// One image extract writes: the entry or element it is taken from and the path it goes
// to, named before anything of the run is written.
struct PlannedImage {
  std::size_t index = 0;
  ICONDIRENTRY entry{};  // an icon's or cursor's entry
  // A macOS icon element's size, which its name gives and its decoded picture must have.
  ImageSize size{};
  std::string target;
  // Set when the target is one of the run's sources, which is never written over.
  bool refused = false;
};

// The images of one icon or cursor (a file's own, a macOS icon's elements, or one group
// of a program's), with what naming them reported and the status then.
struct IconPlan {
  std::vector<PlannedImage> images;
  std::string errors;
  int status = 0;
};

// One file of an extract run, planned before anything is written: the images it gives
// and the path each is written to, or what stopped it.
struct ExtractPlan {
  IconPlan icon;  // an icon or cursor file's entries, or a macOS icon's elements
  // A macOS icon's bytes and the elements they are read by.
  std::optional<std::vector<std::uint8_t>> icns;
  IcnsLayout icnsLayout;
  // Whether the file is a program, and its groups in the order forEachProgramIcon gives
  // them.
  bool program = false;
  std::vector<IconPlan> groups;
  // Held open only for a source that cannot be opened a second time (a pipe, a device).
  OpenIcon kept;

  // Every image of the plan, whichever kind of file it comes from.
  template <typename Each>
  void forEachImage(Each each) {
    for (PlannedImage& image : icon.images) each(image);
    for (IconPlan& group : groups) {
      for (PlannedImage& image : group.images) each(image);
    }
  }
};

std::string targetIn(const ExtractOptions& options, const std::string& name) {
  return (std::filesystem::path(options.directory) / name).string();
}

// Names the image of each chosen entry of an icon or cursor after `stem`; a file that is
// none, or a choice it cannot meet, is reported on `err` under `label`.
int planIconEntries(const std::string& label, const std::string& stem, IconFileReader& reader,
                    const ExtractOptions& options, const limits::Limits& caps, IconPlan& plan,
                    std::ostream& err) {
  const std::optional<IconDirectory> directory = listOrReport(label, reader, caps, err);
  if (!directory) return 1;
  std::vector<const EntryFacts*> chosen;
  if (options.entry) {
    chosen.push_back(
        &directory->entries.at(resolveEntryChoice(directory->entries, *options.entry)));
  } else {
    for (const EntryFacts& facts : directory->entries) chosen.push_back(&facts);
  }
  for (const EntryFacts* facts : chosen) {
    PlannedImage image;
    image.index = facts->index;
    image.entry = facts->entry;
    image.target = targetIn(options, extractName(stem, *facts, options.bitmap));
    plan.images.push_back(std::move(image));
  }
  return 0;
}

// Names each chosen image element of a macOS icon as NAME_INDEX_WxH_32 with the size its
// header gives, which is the size its decoded picture has.
int planIcnsElements(const std::string& path, std::span<const std::uint8_t> file,
                     const ExtractOptions& options, const limits::Limits& caps,
                     ExtractPlan& plan, std::ostream& err) {
  const IcnsInspection inspection = inspectIcns(file, caps);
  if (!inspection.layout.breaks.empty()) {
    err << reportLine(kProgram, path, kIcnsNotValid) << '\n';
    return 1;
  }
  std::vector<const IcnsEntryFacts*> chosen;
  if (options.entry) {
    chosen.push_back(&inspection.entries.at(resolveIcnsChoice(inspection.entries, *options.entry)));
  } else {
    for (const IcnsEntryFacts& facts : inspection.entries) {
      if (facts.isImage()) chosen.push_back(&facts);
    }
  }
  if (chosen.empty()) {
    err << reportLine(kProgram, path, kIcnsNoImage) << '\n';
    return 1;
  }
  const std::string stem = std::filesystem::path(path).stem().string();
  for (const IcnsEntryFacts* facts : chosen) {
    PlannedImage image;
    image.index = facts->index;
    // An image element without a size is a PNG stream without a header, which fails when
    // it is decoded; it has no name to take.
    if (facts->imageSize) {
      image.size = *facts->imageSize;
      image.target = targetIn(options, icnsExtractName(stem, facts->index, image.size,
                                                       options.bitmap));
    }
    plan.icon.images.push_back(std::move(image));
  }
  plan.icnsLayout = inspection.layout;
  return 0;
}

// Names what each group of a program gives: its images, or the group whole with
// wholeIcons. Failures of the file and its groups are reported when the groups are
// written, so they are not kept here.
void planProgramGroups(const std::string& path, ByteSource& program, const ExtractOptions& options,
                       const limits::Limits& caps, ExtractPlan& plan) {
  const FailureReport ignore = [](const std::string&, const std::string&) {};
  forEachProgramIcon(path, program, ignore, [&](const ProgramIcon& icon) {
    IconPlan group;
    if (options.wholeIcons) {
      PlannedImage whole;
      whole.target = targetIn(options, programIconFileName(icon));
      group.images.push_back(std::move(whole));
    } else {
      std::ostringstream err;
      group.status = reportingFailure(icon.label, err, [&] {
        OpenIcon file = openIconBytes(icon.bytes, caps);
        return planIconEntries(icon.label, icon.stem, *file.reader, options, caps, group, err);
      });
      group.errors = err.str();
    }
    plan.groups.push_back(std::move(group));
    return 0;
  });
}

// Reads the file's directory, elements or groups and names the image of each chosen
// entry.
void planExtract(const std::string& path, const ExtractOptions& options,
                 const limits::Limits& caps, ExtractPlan& plan) {
  std::ostringstream err;
  plan.icon.status = reportingFailure(path, err, [&] {
    OpenIcon file = openIcon(path, caps);
    if (file.program) {
      plan.program = true;
      planProgramGroups(path, *file.source, options, caps, plan);
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(path, ignored)) plan.kept = std::move(file);
      return 0;
    }
    if (options.wholeIcons) {
      err << reportLine(kProgram, path, kWholeIconsOfProgramsOnly) << '\n';
      return 1;
    }
    if (file.icns) {
      plan.icns = std::move(file.icns);
      return planIcnsElements(path, *plan.icns, options, caps, plan, err);
    }
    const std::string stem = std::filesystem::path(path).stem().string();
    if (planIconEntries(path, stem, *file.reader, options, caps, plan.icon, err) != 0) return 1;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) plan.kept = std::move(file);
    return 0;
  });
  plan.icon.errors = err.str();
}

void writeFile(const std::string& target, const std::vector<std::uint8_t>& bytes) {
  AtomicFileWriter writer(target);
  writer.writeExact(bytes.data(), bytes.size());
  writer.commit();
}

// Writes the rows of `rows` to `target` as a bitmap with an alpha channel. A bitmap keeps
// its rows bottom-up, the reverse of the order they are read in, but its size is known
// from its headers, so each row goes straight to its place in the file being made and no
// picture is held. A target that takes bytes only in order (a FIFO, a device) gets them
// once every row is read: a row the one before it repeats is kept once, so a picture of
// few distinct rows (a bomb of one colour) holds few.
void writeBitmapRows(RowSource& rows, const std::string& target, const limits::Limits& caps) {
  const int width = rows.width();
  const int height = rows.height();
  if (!caps.storageAllowed(width, height, 32)) throw EOutOfResources(ENOMEM);
  const std::vector<std::uint8_t> headers = alphaBitmapHeaders(width, height);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> row(stride);
  std::vector<std::uint8_t> stored(stride);

  std::optional<AtomicFileWriter> writer;
  if (!AtomicFileWriter::takesBytesInOrderOnly(target)) writer.emplace(target);
  if (writer && writer->canWriteAt()) {
    writer->writeExact(headers.data(), headers.size());
    for (int y = 0; y < height;) {
      const int count = std::clamp(rows.next(row.data()), 1, height - y);
      putAlphaBitmapRow(row.data(), width, stored.data());
      for (int k = 0; k < count; ++k) {
        const std::uint64_t fromBottom = static_cast<std::uint64_t>(height - 1 - (y + k));
        writer->writeAt(headers.size() + fromBottom * stride, stored.data(), stride);
      }
      y += count;
    }
    writer->commit();
    return;
  }

  std::vector<std::uint8_t> kept;  // distinct rows as stored, top first
  std::vector<int> repeats;        // how many rows each stands for
  for (int y = 0; y < height;) {
    const int count = std::clamp(rows.next(row.data()), 1, height - y);
    putAlphaBitmapRow(row.data(), width, stored.data());
    if (!repeats.empty() && std::equal(stored.begin(), stored.end(), kept.end() - stride)) {
      repeats.back() += count;
    } else {
      kept.insert(kept.end(), stored.begin(), stored.end());
      repeats.push_back(count);
    }
    y += count;
  }
  // Opened only once every row is read, so a picture that fails part way never gives a
  // reader half a file.
  if (!writer) writer.emplace(target);
  writer->writeExact(headers.data(), headers.size());
  for (std::size_t r = repeats.size(); r-- > 0;) {
    for (int k = 0; k < repeats[r]; ++k) writer->writeExact(kept.data() + r * stride, stride);
  }
  writer->commit();
}

// Writes one entry's image to `target` in the format asked for, printing the path
// written. A PNG is written a row at a time as the image is decoded, so a large image is
// never held whole; the file is made once every row has been read.
void writeEntryPicture(IconFileReader& reader, const ICONDIRENTRY& entry,
                       const std::string& target, const ExtractOptions& options,
                       const limits::Limits& caps, std::ostream& out) {
  const EntryData data = reader.data(entry);
  const std::span<const std::uint8_t> file = data.file();
  // A PNG image's side is weighed against the cap before libpng reads its header, so one
  // that claims more than libpng takes is refused naming the cap, as it always has been,
  // rather than as a broken stream.
  const std::optional<ImageSize> size = iconImageSize(file, data.entry);
  if (size && data.entry.dwImageOffset < file.size() &&
      hasPngSignature(file.subspan(data.entry.dwImageOffset)) &&
      (size->width > caps.maxPngSide || size->height > caps.maxPngSide)) {
    throw EInvalidGraphic(limits::overSideLimitText(size->width, size->height, caps.maxPngSide));
  }
  const std::unique_ptr<RowSource> rows = iconEntryRows(file, data.entry, caps);
  if (options.bitmap) {
    writeBitmapRows(*rows, target, caps);
  } else {
    PngRowWriter png(rows->width(), rows->height());
    png.addRows(*rows);
    AtomicFileWriter writer(target);
    png.finish(writer);
    writer.commit();
  }
  out << target << '\n';
}

std::string refusedText(const std::string& target) {
  return "its target " + target + " is one of the files being read; not written";
}

// Writes the planned images, each reported under `label` when it is refused or fails;
// `write` writes one.
template <typename Write>
int writePlanned(const std::string& label, const std::vector<PlannedImage>& images,
                 std::ostream& err, Write write) {
  int status = 0;
  for (const PlannedImage& image : images) {
    const std::string entryText = "entry " + std::to_string(image.index) + ": ";
    try {
      if (image.refused) throw Exception(refusedText(image.target));
      write(image);
    } catch (...) {
      err << reportLine(kProgram, label, entryText + failureMessage(std::current_exception()))
          << '\n';
      status = 1;
    }
  }
  return status;
}

// Writes the planned images of one file.
int writeExtract(const std::string& path, const ExtractPlan& plan, const ExtractOptions& options,
                 const limits::Limits& caps, std::ostream& out, std::ostream& err) {
  err << plan.icon.errors;
  if (plan.icon.status != 0) return plan.icon.status;
  if (plan.icns) {
    return writePlanned(path, plan.icon.images, err, [&](const PlannedImage& image) {
      const RgbaImage picture = decodeIcnsImage(*plan.icns, plan.icnsLayout, image.index, caps);
      if (ImageSize{picture.width, picture.height} != image.size) {
        throw EInvalidGraphic(kIcnsImageNotValid);
      }
      writeFile(image.target, options.bitmap ? encodeAlphaBitmap(picture) : encodePng(picture));
      out << image.target << '\n';
    });
  }
  if (plan.program) return reportingFailure(path, err, [&] {
    // A regular file is opened again, as an icon is, so a run holds one file open at a time.
    OpenIcon reopened;
    ByteSource* source = plan.kept.source.get();
    if (!source) {
      reopened = openIcon(path, caps);
      if (!reopened.program) throw EInvalidGraphic(kProgramNotValid);
      source = reopened.source.get();
    }
    std::size_t next = 0;
    return forEachProgramIcon(path, *source, reportOn(err), [&](const ProgramIcon& icon) {
      // The file gives the groups it gave when it was planned, unless it was changed since.
      if (next >= plan.groups.size()) throw EInvalidGraphic(kProgramNotValid);
      const IconPlan& group = plan.groups[next++];
      if (options.wholeIcons) {
        if (group.images.front().refused) {
          err << reportLine(kProgram, icon.label, refusedText(group.images.front().target))
              << '\n';
          return 1;
        }
        return writeProgramIcon(icon, options.directory, out, err);
      }
      err << group.errors;
      if (group.status != 0) return group.status;
      OpenIcon file = openIconBytes(icon.bytes, caps);
      return writePlanned(icon.label, group.images, err, [&](const PlannedImage& image) {
        writeEntryPicture(*file.reader, image.entry, image.target, options, caps, out);
      });
    });
  });
  // A regular file is opened again, so a run over many files holds one open at a time.
  OpenIcon reopened;
  IconFileReader* reader = plan.kept.reader.get();
  return writePlanned(path, plan.icon.images, err, [&](const PlannedImage& image) {
    if (!reader) {
      reopened = openIcon(path, caps);
      reader = reopened.reader.get();
    }
    writeEntryPicture(*reader, image.entry, image.target, options, caps, out);
  });
}

}  // namespace

int extractFile(const std::string& path, const ExtractOptions& options, const limits::Limits& caps,
                std::ostream& out, std::ostream& err) {
  ExtractPlan plan;
  planExtract(path, options, caps, plan);
  const std::optional<FileIdentity> source = identityOf(path);
  plan.forEachImage([&](PlannedImage& image) {
    image.refused = source && identityOf(image.target) == source;
  });
  return writeExtract(path, plan, options, caps, out, err);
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
  const limits::Limits caps = limits::Limits::inForce();
  // Every target is named before any is written, from the directories of all the files:
  // a target that is one of the sources is refused, so no file is read after an earlier
  // one has written over it, and what is written does not depend on how many files are
  // read at a time.
  std::vector<ExtractPlan> plans(line.files.size());
  std::vector<batch::Job> planning;
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    planning.push_back([&, i](std::ostream&, std::ostream&) {
      planExtract(line.files[i], options, caps, plans[i]);
      return 0;
    });
  }
  std::ostringstream unused;
  batch::run(planning, workers, unused, unused);
  std::vector<FileIdentity> sources;
  for (const std::string& path : line.files) {
    if (std::optional<FileIdentity> identity = identityOf(path)) sources.push_back(*identity);
  }
  std::set<std::string> targets;
  for (ExtractPlan& plan : plans) {
    plan.forEachImage([&](PlannedImage& image) {
      if (image.target.empty()) return;
      const std::optional<FileIdentity> target = identityOf(image.target);
      image.refused =
          target && std::find(sources.begin(), sources.end(), *target) != sources.end();
      // Files of one name in different folders write pictures of the same names, and the
      // later file's must be the ones left, as one file after the other leaves them.
      if (!targets.insert(image.target).second) workers = 1;
    });
  }
  std::vector<batch::Job> jobs;
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    jobs.push_back([&, i](std::ostream& jobOut, std::ostream& jobErr) {
      return writeExtract(line.files[i], plans[i], options, caps, jobOut, jobErr);
    });
  }
  return batch::run(jobs, workers, out, err);
}

}  // namespace tarvello::icontool
