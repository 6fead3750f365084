#include "app/CommandLine.h"

#include <cerrno>
#include <charconv>
#include <exception>
#include <new>
#include <optional>
#include <ostream>

#include "app/Batch.h"
#include "conversion/Commands.h"
#include "conversion/Messages.h"
#include "conversion/PictureKind.h"
#include "graphics/Display.h"
#include "graphics/Errors.h"

namespace tarvello::cli {

namespace {

constexpr const char* kProgram = "tarvello-convert";

constexpr const char* kUsage =
    "usage: tarvello-convert [--depth D] [--icon-size N|WxH] SOURCE TARGET [TARGET ...]\n"
    "       tarvello-convert [--depth D] [--icon-size N|WxH] [--jobs N] --to ico|bmp FILE...\n"
    "       tarvello-convert --help | --version\n"
    "\n"
    "Converts pictures between bitmap files (.bmp) and icon files (.ico). A source ending\n"
    "in .bmp is read as a bitmap and anything else as an icon; a target ending in .ico is\n"
    "written as an icon and anything else as a bitmap.\n"
    "\n"
    "  --depth D          display depth: 1, 4, 8, 16, 24 or 32 (default 32); bitmaps are\n"
    "                     written at this depth\n"
    "  --icon-size N|WxH  standard icon size (default 32x32); icons are read at this size\n"
    "  --to ico|bmp       convert each FILE to a file of the same name with that extension\n"
    "  --jobs N           convert N files at a time (default: one per processor); the\n"
    "                     reports and exit status are those of one file after the other\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

// A dialog that never shows: the paths come from the command line.
class NoDialog : public FileDialog {
 public:
  bool Execute() override { return false; }
  std::string FileName() const override { return {}; }
};

struct Options {
  Display display;
  std::optional<std::string> to;
  unsigned jobs = 0;  // 0: one worker per processor the process may use
  std::vector<std::string> paths;
  bool help = false;
  bool version = false;
};

std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "N" or "WxH", each side from 1 to 256.
bool parseIconSize(std::string_view text, Display& display) {
  std::size_t x = text.find_first_of("xX");
  std::optional<int> width = parseNumber(text.substr(0, x));
  std::optional<int> height = x == std::string_view::npos ? width : parseNumber(text.substr(x + 1));
  if (!width || !height || *width < 1 || *width > 256 || *height < 1 || *height > 256) {
    return false;
  }
  display.iconWidth = *width;
  display.iconHeight = *height;
  return true;
}

// Parses the arguments; a usage error comes back as its text.
std::optional<std::string> parse(const std::vector<std::string>& arguments, Options& options) {
  bool onlyPaths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (onlyPaths || argument.empty() || argument[0] != '-' || argument == "-") {
      options.paths.push_back(argument);
      continue;
    }
    // The word after an option is its value.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    if (argument == "--") {
      onlyPaths = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--depth") {
      std::optional<std::string> text = value();
      std::optional<int> depth = text ? parseNumber(*text) : std::nullopt;
      if (!depth || !isSupportedDepth(*depth)) return "--depth takes 1, 4, 8, 16, 24 or 32";
      options.display.bitsPerPixel = *depth;
      options.display.planes = 1;
    } else if (argument == "--icon-size") {
      std::optional<std::string> text = value();
      if (!text || !parseIconSize(*text, options.display)) {
        return "--icon-size takes N or WxH, each from 1 to 256";
      }
    } else if (argument == "--to") {
      std::optional<std::string> text = value();
      if (!text || (*text != "ico" && *text != "bmp")) return "--to takes ico or bmp";
      options.to = *text;
    } else if (argument == "--jobs") {
      std::optional<std::string> text = value();
      std::optional<int> jobs = text ? parseNumber(*text) : std::nullopt;
      if (!jobs || *jobs < 1) return "--jobs takes a number from 1 up";
      options.jobs = static_cast<unsigned>(*jobs);
    } else {
      return "unknown option " + argument;
    }
  }
  if (options.help || options.version) return std::nullopt;
  if (options.to ? options.paths.empty() : options.paths.size() < 2) {
    return options.to ? "no FILE to convert" : "a SOURCE and at least one TARGET are needed";
  }
  return std::nullopt;
}

// The batch target: the file's extension replaced, or added when it has none.
std::string batchTarget(const std::string& path, const std::string& extension) {
  return path.substr(0, path.size() - extensionOf(path).size()) + "." + extension;
}

class Runner {
 public:
  // The window's previews are not kept: the list alone carries the picture to the targets.
  explicit Runner(std::ostream& err)
      : err_(err), commands_(imageList_, dialog_, dialog_, state_, Previews::Dropped) {}

  // Opens a source; false (and a report) when it cannot be converted.
  bool open(const std::string& path) {
    if (!attempt(path, [&] { commands_.openFile(path); })) return false;
    if (imageList_.Count() <= 0) {
      report(path, "nothing to convert");
      return false;
    }
    return true;
  }

  bool convert(const std::string& target) {
    return attempt(target, [&] { commands_.convertTo(target); });
  }

 private:
  template <typename Step>
  bool attempt(const std::string& path, Step step) {
    try {
      step();
      return true;
    } catch (...) {
      report(path, failureMessage(std::current_exception()));
    }
    return false;
  }

  void report(const std::string& path, const std::string& message) {
    err_ << reportLine(kProgram, path, message) << '\n';
  }

  std::ostream& err_;
  TImageList imageList_;
  NoDialog dialog_;
  WindowState state_;
  ConversionCommands commands_;
};

// --to: every file is a job of its own (its own list and reports), run on the workers
// with the reports and status of one file after the other.
int convertEach(const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<batch::Job> jobs;
  jobs.reserve(options.paths.size());
  for (const std::string& file : options.paths) {
    jobs.push_back([&file, &to = *options.to](std::ostream&, std::ostream& jobErr) {
      Runner runner(jobErr);
      return runner.open(file) && runner.convert(batchTarget(file, to)) ? 0 : 1;
    });
  }
  unsigned workers = options.jobs != 0 ? options.jobs : batch::availableProcessors();
  return batch::run(jobs, workers, out, err);
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  if (std::optional<std::string> problem = parse(arguments, options)) {
    err << kProgram << ": " << *problem << "\n" << kUsage;
    return 2;
  }
  if (options.help) {
    out << kUsage;
    return 0;
  }
  if (options.version) {
    out << kProgram << ' ' << TARVELLO_VERSION << '\n';
    return 0;
  }

  // The display is put in force before any worker starts and stays as it is until they
  // have all finished: the workers only read it.
  ScopedDisplay display(options.display);
  if (options.to) return convertEach(options, out, err);
  Runner runner(err);
  bool allConverted = true;
  if (runner.open(options.paths.front())) {
    for (std::size_t i = 1; i < options.paths.size(); ++i) {
      allConverted = runner.convert(options.paths[i]) && allConverted;
    }
  } else {
    allConverted = false;
  }
  return allConverted ? 0 : 1;
}

}  // namespace tarvello::cli
