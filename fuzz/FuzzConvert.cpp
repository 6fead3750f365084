// The whole road of a file through the program: opened as a bitmap and as an icon, each
// converted to an icon and to a bitmap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "conversion/Commands.h"
#include "graphics/Errors.h"

namespace {

class NoDialog : public tarvello::FileDialog {
 public:
  bool Execute() override { return false; }
  std::string FileName() const override { return {}; }
};

const std::filesystem::path& workFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tarvello-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvello::fuzz::prepare();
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
