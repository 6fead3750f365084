#include "cli/ConvertTool.h"

#include <atomic>
#include <exception>
#include <future>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

#include "base/FileNames.h"
#include "base/Limits.h"
#include "base/Messages.h"
#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Options.h"
#include "conversion/Conversion.h"
#include "graphics/Display.h"
#include "io/FileIdentity.h"

namespace tarvello::cli {

namespace {

constexpr const char* kUsage =
    "usage: tarvello-convert [--depth D] [--icon-size N|WxH] [--keep-alpha] SOURCE TARGET ...\n"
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
    "  --max-pixels N     refuse pictures of more than N pixels (default 134217728)\n"
    "  --entry N|WxH|largest|smallest\n"
    "                     read this image of an icon source, at its own size, instead of\n"
    "                     the one nearest the standard size\n"
    "  --keep-alpha       write a bitmap made from an icon at 32 bits with its transparency\n"
    "  --jobs N           convert N files at a time (default: one per processor); the\n"
    "                     reports and exit status are those of one file after the other\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

struct Options {
  Display display;
  std::optional<std::string> to;  // ".ico" or ".bmp"
  ConversionOptions conversion;
  unsigned jobs = 0;  // 0: one worker per processor the process may use
  std::vector<std::string> paths;
  bool help = false;
  bool version = false;
  std::int64_t maxPixels = limits::kDefaultMaxPixels;
};

// Parses the arguments; what is not understood comes back as a usage error.
std::optional<UsageError> parse(const std::vector<std::string>& arguments, Options& options) {
  std::optional<UsageError> problem = walkArguments(
      arguments, options.paths,
      [&](const std::string& argument, const NextWord& value) -> std::optional<UsageError> {
        if (argument == "--help" || argument == "-h") {
          options.help = true;
        } else if (argument == "--version") {
          options.version = true;
        } else if (argument == "--depth") {
          auto depth = [](std::string_view text) -> std::optional<int> {
            const std::optional<int> bits = parseWholeInt(text, 1, 32);
            if (!bits || !isSupportedDepth(*bits)) return std::nullopt;
            return bits;
          };
          if (auto wrong = readValue(argument, value, "1, 4, 8, 16, 24 or 32", depth,
                                     options.display.bitsPerPixel)) {
            return wrong;
          }
          options.display.planes = 1;
        } else if (argument == "--icon-size") {
          std::pair<std::int64_t, std::int64_t> size;
          if (auto wrong = readValue(
                  argument, value, "N or WxH, each from 1 to 256",
                  [](std::string_view text) {
                    return parseNumberPair(text, "xX", 1, 256, Single::BothSides);
                  },
                  size)) {
            return wrong;
          }
          options.display.iconWidth = static_cast<int>(size.first);
          options.display.iconHeight = static_cast<int>(size.second);
        } else if (argument == "--max-pixels") {
          return readValue(
              argument, value, "a whole number from 1",
              [](std::string_view text) {
                return parseWholeNumber(text, 1, std::numeric_limits<std::int64_t>::max());
              },
              options.maxPixels);
        } else if (argument == "--entry") {
          return readEntry(argument, value, options.conversion.iconEntry);
        } else if (argument == "--keep-alpha") {
          options.conversion.keepAlpha = true;
        } else if (argument == "--to") {
          return readValue(
              argument, value, "ico or bmp",
              [](std::string_view text) -> std::optional<std::string> {
                if (text != "ico" && text != "bmp") return std::nullopt;
                return "." + std::string(text);
              },
              options.to);
        } else if (argument == "--jobs") {
          return readJobs(argument, value, options.jobs);
        } else {
          return unknownOption(argument);
        }
        return std::nullopt;
      });
  if (problem) return problem;
  if (options.help || options.version) return std::nullopt;
  if (options.to && options.paths.empty()) return UsageError{"--to", "no FILE given"};
  if (!options.to && options.paths.size() < 2) {
    return UsageError{"", "a SOURCE and at least one TARGET are needed"};
  }
  return std::nullopt;
}

// A file as the file system knows it, whatever path names it.
class Runner {
 public:
  Runner(std::ostream& err, const ConversionOptions& options)
      : err_(err), conversion_(imageList_, options) {}

  // Opens a source; false (and a report) when it cannot be converted.
  bool open(const std::string& path) {
    if (!attempt(path, [&] { conversion_.open(path); })) return false;
    if (!conversion_.holdsPicture()) {
      report(path, "nothing to convert");
      return false;
    }
    return true;
  }

  bool convert(const std::string& target) {
    return attempt(target, [&] { conversion_.convert(target); });
  }

  // One --to conversion to the extension given (".ico"). Its target is never its own
  // source: that would lose a picture the user still has. A target that an earlier file
  // of the run claims is settled by the caller, which knows the whole run.
  bool convertBeside(const std::string& file, const std::string& extension) {
    if (hasFileExtension(file, extension)) {
      report(file, "already a " + extension + " file; left as it is");
      return false;
    }
    const std::string target = withFileExtension(file, extension);
    const std::optional<FileIdentity> existing = identityOf(target);
    if (existing && existing == identityOf(file)) {
      report(file, "its target " + target + " is the same file; left as it is");
      return false;
    }
    return open(file) && convert(target);
  }

  // Reports that the target was written from an earlier file of the run.
  void reportTaken(const std::string& file, const std::string& target, const std::string& earlier) {
    report(file,
           "its target " + target + " was written from " + earlier + " in this run; not converted");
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
  Conversion conversion_;
};

// --to: every file is a job of its own (its own list and reports), run on the workers
// with the reports and status of one file after the other.
// Where a --to target lands: the file it names when it exists (so links and other
// spellings of one file agree), else the name in its folder as the file system knows it.
struct TargetKey {
  FileIdentity where;
  std::string name;  // empty when the file exists
  bool operator==(const TargetKey&) const = default;
};

std::optional<TargetKey> targetKeyOf(const std::string& target) {
  if (std::optional<FileIdentity> file = identityOf(target)) return TargetKey{*file, {}};
  const std::string_view name = fileNameOf(target);
  const std::string folder = target.substr(0, target.size() - name.size());
  if (std::optional<FileIdentity> parent = identityOf(folder.empty() ? "." : folder)) {
    return TargetKey{*parent, std::string(name)};
  }
  return std::nullopt;
}

// A --to file's verdict for the files after it with the same target: whether it wrote it.
// Set once, whatever becomes of the job, so no later job waits for ever.
class WrittenFlag {
 public:
  WrittenFlag() : future_(promise_.get_future().share()) {}
  void set(bool written) {
    if (!set_.exchange(true)) promise_.set_value(written);
  }
  bool wait() const { return future_.get(); }

 private:
  std::promise<bool> promise_;
  std::shared_future<bool> future_;
  std::atomic<bool> set_{false};
};

int convertEach(const Options& options, std::ostream& out, std::ostream& err) {
  const std::vector<std::string>& files = options.paths;
  // Files whose targets coincide are found before any is written; a later one waits for
  // the earlier ones and is refused if one of them wrote the target, as one file after
  // the other would have it. The workers take jobs in order, so an earlier job has
  // always started when a later one waits for it.
  std::vector<std::vector<std::size_t>> earlierSameTarget(files.size());
  std::vector<std::optional<TargetKey>> keys(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    keys[i] = targetKeyOf(withFileExtension(files[i], *options.to));
    for (std::size_t j = 0; j < i && keys[i]; ++j) {
      if (keys[j] == keys[i]) earlierSameTarget[i].push_back(j);
    }
  }
  std::vector<WrittenFlag> written(files.size());

  std::vector<batch::Job> jobs;
  jobs.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    jobs.push_back([&, i](std::ostream&, std::ostream& jobErr) {
      struct Settle {
        WrittenFlag& flag;
        bool done = false;
        ~Settle() { flag.set(done); }
      } settle{written[i]};
      Runner runner(jobErr, options.conversion);
      const std::string& file = files[i];
      for (std::size_t earlier : earlierSameTarget[i]) {
        if (written[earlier].wait()) {
          runner.reportTaken(file, withFileExtension(file, *options.to), files[earlier]);
          return 1;
        }
      }
      settle.done = runner.convertBeside(file, *options.to);
      return settle.done ? 0 : 1;
    });
  }
  unsigned workers = options.jobs != 0 ? options.jobs : batch::availableProcessors();
  return batch::run(jobs, workers, out, err);
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  if (std::optional<UsageError> problem = parse(arguments, options)) {
    return reportUsage(err, kProgram, *problem);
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
  limits::ScopedMaxPixels pixelCap(options.maxPixels);
  if (options.to) return convertEach(options, out, err);
  Runner runner(err, options.conversion);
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
