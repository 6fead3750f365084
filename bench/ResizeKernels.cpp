// Writes a PNG picture resampled to each given size by every resampling variant the icon
// maker has, for bench/icon-resize-quality to score against art drawn at those sizes.
//
// usage: ResizeKernels SOURCE.png FOLDER SIZE[,SIZE...]
//   writes FOLDER/VARIANT-SIZE.png for the variants lanczos3, lanczos3-linear, area and
//   area-linear.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "codecs/png/PngWrite.h"
#include "image/Resize.h"
#include "io/Stream.h"
#include "io/Save.h"
#include "codecs/png/Png.h"

int main(int argc, char** argv) {
  using namespace tarvello;
  if (argc != 4) {
    std::fprintf(stderr, "usage: ResizeKernels SOURCE.png FOLDER SIZE[,SIZE...]\n");
    return 2;
  }
  struct Variant {
    const char* name;
    ResizeOptions options;
  };
  const Variant variants[] = {
      {"lanczos3", {ResizeKernel::Lanczos3, ResizeLight::Encoded}},
      {"lanczos3-linear", {ResizeKernel::Lanczos3, ResizeLight::Linear}},
      {"area", {ResizeKernel::Area, ResizeLight::Encoded}},
      {"area-linear", {ResizeKernel::Area, ResizeLight::Linear}},
  };
  try {
    const std::vector<std::uint8_t> file = readWholeFile(argv[1]);
    const RgbaImage source = decodePng(file, file.size(), limits::Limits::inForce());
    std::vector<int> sizes;
    for (std::string list = argv[3]; !list.empty();) {
      const std::size_t comma = list.find(',');
      sizes.push_back(std::stoi(list.substr(0, comma)));
      list = comma == std::string::npos ? "" : list.substr(comma + 1);
    }
    for (const Variant& variant : variants) {
      for (int size : sizes) {
        const std::vector<std::uint8_t> png =
            encodePng(resizeRgba(source, size, size, variant.options));
        AtomicFileWriter out(std::string(argv[2]) + "/" + variant.name + "-" +
                             std::to_string(size) + ".png");
        out.writeExact(png.data(), png.size());
        out.commit();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ResizeKernels: %s\n", e.what());
    return 1;
  }
  return 0;
}
