// The whole road of a file through the program: opened as a bitmap and as an icon, each
// converted to an icon and to a bitmap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/Errors.h"
#include "conversion/Commands.h"

namespace {

class NoDialog : public tarvello::FileDialog {
 public:
  bool Execute() override { return false; }
  std::string FileName() const override { return {}; }
};

// The folder the inputs and outputs are written to, removed when the run ends.
class WorkFolder {
 public:
  WorkFolder() {
    // Memory-backed when the system has it: on a disk's file system every replace-by-rename
    // flushes the file's data, which cost a good part of each input.
    std::filesystem::path base = "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
    path_ = base / ("tarvello-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~WorkFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& workFolder() {
  static const WorkFolder folder;
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"input.bmp", "input.ico"}) {
    std::string source = (workFolder() / name).string();
    {
      std::ofstream out(source, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tarvello::TImageList imageList;
    NoDialog dialog;
    tarvello::WindowState state;
    tarvello::ConversionCommands commands(imageList, dialog, dialog, state);
    try {
      commands.openFile(source);
    } catch (const tarvello::Exception&) {
      continue;
    }
    if (imageList.Count() <= 0) continue;
    for (const char* target : {"output.ico", "output.bmp"}) {
      try {
        commands.convertTo((workFolder() / target).string());
      } catch (const tarvello::Exception&) {
      }
    }
  }
  return 0;
}
