// How faithful and how fast a written icon's 16 colours are. Quality: over icon art (the
// public icon files, each as the program opens it or every image of them, and pictures
// drawn here with gradients, shading and soft edges), the PSNR of each written icon
// against its source over the visible pixels, beside the same pictures mapped onto the
// display's fixed 16 colours. The mean is given over every picture and over the distinct
// pictures; the figure we hold ourselves to is psnr_mean_distinct_dB of the icon files as
// opened, at least 45 dB. bench/icon-quality-peers scores other quantizers on the same
// pixels. Speed: writing a 256 x 256 icon, histogram and palette search included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/Icon.h"
#include "formats/IconFile.h"
#include "graphics/Display.h"
#include "base/Errors.h"
#include "graphics/Gdi.h"

namespace {

using namespace tarvello;
namespace fs = std::filesystem;

// An exact result has no error and so no finite PSNR. It counts at 60 dB, about the PSNR
// of rounding a continuous picture to 8 bits (58.9 dB): exact pictures neither drop out
// of the mean nor swamp it.
constexpr double kExactPsnr = 60.0;

fs::path corpusFolder() {
  if (const char* env = std::getenv("TARVELLO_CORPUS_DIR")) return env;
  return TARVELLO_CORPUS_DIR;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Drawn art ---------------------------------------------------------------------------

struct Canvas {
  int size;
  std::vector<double> r, g, b, a;  // straight colour, 0..1

  explicit Canvas(int side)
      : size(side),
        r(static_cast<std::size_t>(side) * side),
        g(r.size()),
        b(r.size()),
        a(r.size()) {}

  // Lays colour over what is there by `coverage` (0..1), as a soft-edged brush would.
  void paint(int x, int y, double cr, double cg, double cb, double coverage) {
    if (coverage <= 0) return;
    std::size_t i = static_cast<std::size_t>(y) * size + x;
    double outA = coverage + a[i] * (1 - coverage);
    auto mix = [&](double top, double under) {
      return outA > 0 ? (top * coverage + under * a[i] * (1 - coverage)) / outA : 0.0;
    };
    r[i] = mix(cr, r[i]);
    g[i] = mix(cg, g[i]);
    b[i] = mix(cb, b[i]);
    a[i] = outA;
  }
};

// Coverage of a pixel by a shape, from a 4 x 4 grid of samples: soft edges.
template <typename Inside>
double coverage(int x, int y, int size, Inside inside) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      double u = (x + (sx + 0.5) / 4) / size;
      double v = (y + (sy + 0.5) / 4) / size;
      if (inside(u, v)) ++hits;
    }
  }
  return hits / 16.0;
}

// A round badge with a vertical blue-to-cyan gradient, a soft shadow and a white tick.
Canvas badge(int size) {
  Canvas c(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double shadow = coverage(x, y, size, [](double u, double v) {
        return (u - 0.53) * (u - 0.53) + (v - 0.55) * (v - 0.55) < 0.44 * 0.44;
      });
      c.paint(x, y, 0, 0, 0, 0.35 * shadow);
      double t = static_cast<double>(y) / size;
      double disc = coverage(x, y, size, [](double u, double v) {
        return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) < 0.42 * 0.42;
      });
      c.paint(x, y, 0.05, 0.35 + 0.5 * t, 0.85 - 0.1 * t, disc);
      double tick = coverage(x, y, size, [](double u, double v) {
        auto nearSegment = [&](double x0, double y0, double x1, double y1) {
          double dx = x1 - x0, dy = y1 - y0;
          double k = std::clamp(((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          double px = x0 + k * dx - u, py = y0 + k * dy - v;
          return px * px + py * py < 0.05 * 0.05;
        };
        return nearSegment(0.3, 0.52, 0.45, 0.67) || nearSegment(0.45, 0.67, 0.72, 0.36);
      });
      c.paint(x, y, 1, 1, 1, tick);
    }
  }
  return c;
}

// A lit sphere: smooth shading from a highlight to a dark rim, over nothing.
Canvas sphere(int size) {
  Canvas c(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double cover = coverage(x, y, size, [](double u, double v) {
        return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) < 0.45 * 0.45;
      });
      double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
      double z2 = std::max(0.0, 0.45 * 0.45 - u * u - v * v);
      double nz = std::sqrt(z2) / 0.45, nx = u / 0.45, ny = v / 0.45;
      double light = std::clamp(-0.4 * nx - 0.5 * ny + 0.77 * nz, 0.0, 1.0);
      double highlight = std::pow(light, 30);
      c.paint(x, y, std::min(1.0, 0.8 * light + highlight),
              std::min(1.0, 0.15 + 0.2 * light + highlight),
              std::min(1.0, 0.1 + 0.1 * light + highlight), cover);
    }
  }
  return c;
}

// A folder: flat yellows, a darker tab, a one-pixel-ish outline and a soft drop shadow.
Canvas folder(int size) {
  Canvas c(size);
  auto box = [](double x0, double y0, double x1, double y1) {
    return [=](double u, double v) { return u >= x0 && u < x1 && v >= y0 && v < y1; };
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double yy = static_cast<double>(y) / size;
      c.paint(x, y, 0, 0, 0, 0.3 * coverage(x, y, size, box(0.14, 0.3, 0.94, 0.9)) * (yy - 0.2));
      c.paint(x, y, 0.55, 0.4, 0.05, coverage(x, y, size, box(0.08, 0.2, 0.45, 0.32)));
      c.paint(x, y, 0.55, 0.4, 0.05, coverage(x, y, size, box(0.08, 0.27, 0.9, 0.86)));
      c.paint(x, y, 0.98, 0.8 - 0.15 * yy, 0.25, coverage(x, y, size, box(0.1, 0.29, 0.88, 0.84)));
    }
  }
  return c;
}

// Pixel art of eight flat colours: written exactly.
Canvas pixelArt(int size) {
  Canvas c(size);
  const double colours[8][3] = {{0.9, 0.1, 0.1}, {0.1, 0.6, 0.2}, {0.2, 0.3, 0.9}, {1, 1, 1},
                                {0.1, 0.1, 0.1}, {0.9, 0.8, 0.1}, {0.5, 0.2, 0.6}, {0.4, 0.4, 0.4}};
  int cell = std::max(1, size / 8);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int k = ((x / cell) * 3 + (y / cell) * 5) % 9;
      if (k == 8) continue;
      c.paint(x, y, colours[k][0], colours[k][1], colours[k][2], 1);
    }
  }
  return c;
}

std::unique_ptr<IconPicture> toPicture(const Canvas& c) {
  auto color = CreateCompatibleBitmap(c.size, c.size);
  auto mask = CreateBitmap(c.size, c.size);
  std::vector<std::uint8_t> alpha(c.r.size());
  std::vector<Argb> row(static_cast<std::size_t>(c.size));
  std::vector<Argb> maskRow(row.size());
  auto byte = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  for (int y = 0; y < c.size; ++y) {
    for (int x = 0; x < c.size; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * c.size + x;
      alpha[i] = byte(c.a[i]);
      row[static_cast<std::size_t>(x)] = makeArgb(byte(c.r[i]), byte(c.g[i]), byte(c.b[i]));
      maskRow[static_cast<std::size_t>(x)] = alpha[i] < 128 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    writeRow(*color, y, row.data());
    writeRow(*mask, y, maskRow.data());
  }
  if (std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t v) { return v == 255; }))
    alpha.clear();
  return CreateIcon(std::move(color), std::move(mask), std::move(alpha));
}

// ---- The set of art ------------------------------------------------------------------------

struct Art {
  std::string name;
  std::unique_ptr<IconPicture> picture;
};

std::vector<Art> drawnArt(const std::vector<int>& sizes) {
  struct Drawing {
    const char* name;
    Canvas (*draw)(int);
  };
  const Drawing drawings[] = {
      {"badge", badge}, {"sphere", sphere}, {"folder", folder}, {"pixel-art", pixelArt}};
  std::vector<Art> art;
  for (int size : sizes) {
    for (const Drawing& d : drawings) {
      art.push_back(
          {"drawn " + std::string(d.name) + " " + std::to_string(size), toPicture(d.draw(size))});
    }
  }
  return art;
}

std::vector<fs::path> corpusIcons() {
  std::vector<fs::path> files;
  const fs::path folder = corpusFolder() / "ico";
  // Scoring without the public icons would report a figure of the drawn art alone.
  if (!fs::is_directory(folder))
    throw std::runtime_error("the public icons are missing: " + folder.string());
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".ico") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string corpusName(const fs::path& path) {
  return fs::relative(path, corpusFolder() / "ico").string();
}

// Each icon file of the corpus as the program opens it: the image chosen for a 32 x 32
// standard size on a true-colour display.
std::vector<Art> corpusAsOpened() {
  std::vector<Art> art;
  for (const fs::path& path : corpusIcons()) {
    TIcon icon;
    try {
      icon.LoadFromFile(path.string());
      if (const IconPicture* picture = icon.Handle()) {
        art.push_back({corpusName(path), picture->clone()});
      }
    } catch (const Exception&) {
    }
  }
  return art;
}

// Every image of every icon file of the corpus that decodes, at its own size.
std::vector<Art> corpusEveryImage() {
  std::vector<Art> art;
  for (const fs::path& path : corpusIcons()) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    if (bytes.size() < kIconDirSize || iconFileType(bytes) != kIconTypeIcon) continue;
    const std::size_t count = bytes[4] | (bytes[5] << 8);
    for (std::size_t i = 0; i < count; ++i) {
      const ICONDIRENTRY entry = readIconEntry(bytes, i);
      try {
        art.push_back({corpusName(path) + " #" + std::to_string(i),
                       decodeIconImage(bytes, entry, entry.width(), entry.height())});
      } catch (const Exception&) {
      }
    }
  }
  return art;
}

// ---- Measuring ---------------------------------------------------------------------------------

// What a pixel shows, and whether it shows at all: opacity (or else the mask) decides,
// and a partly opaque pixel shows its colour over white.
struct Visible {
  std::vector<Argb> color;
  std::vector<bool> shown;
};

Visible visibleOf(const IconPicture& p) {
  Visible v;
  const bool hasAlpha = !p.alpha.empty();
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * p.width() + x;
      const int a = hasAlpha ? p.alpha[i] : 255;
      const bool clear = (getPixel(*p.mask, x, y) & 0xFFFFFF) != 0 || a < 128;
      const Argb c = getPixel(*p.color, x, y);
      Argb out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int ch = static_cast<int>((c >> shift) & 0xFF);
        out |= static_cast<Argb>((ch * a + 255 * (255 - a) + 127) / 255) << shift;
      }
      v.color.push_back(out);
      v.shown.push_back(!clear);
    }
  }
  return v;
}

// PSNR over the shown pixels' channels; kExactPsnr for no error; negative for none shown.
double psnr(const Visible& source, const std::vector<Argb>& result) {
  double sum = 0;
  std::size_t samples = 0;
  for (std::size_t i = 0; i < source.color.size(); ++i) {
    if (!source.shown[i]) continue;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double d = static_cast<double>((source.color[i] >> shift) & 0xFF) -
                       static_cast<double>((result[i] >> shift) & 0xFF);
      sum += d * d;
    }
    samples += 3;
  }
  if (samples == 0) return -1;
  if (sum == 0) return kExactPsnr;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(samples)));
}

// The colours of the written icon, read back from its file.
std::vector<Argb> writtenColors(const IconPicture& picture) {
  TIcon icon;
  icon.SetHandle(picture.clone());
  MemoryStream out;
  icon.SaveToStream(out);
  TIcon back;
  back.LoadFromBytes(out.bytes());
  const IconPicture* decoded = back.Handle();
  std::vector<Argb> colors;
  for (int y = 0; y < decoded->height(); ++y) {
    for (int x = 0; x < decoded->width(); ++x)
      colors.push_back(getPixel(*decoded->color, x, y) & 0xFFFFFF);
  }
  return colors;
}

std::vector<Argb> fixedPaletteColors(const Visible& source) {
  const std::vector<RGBQUAD> table = displayColorTable(4);
  std::vector<Argb> colors;
  for (Argb c : source.color) {
    Argb best = 0;
    int bestD = 1 << 30;
    for (const RGBQUAD& q : table) {
      const int dr = static_cast<int>((c >> 16) & 0xFF) - q.rgbRed;
      const int dg = static_cast<int>((c >> 8) & 0xFF) - q.rgbGreen;
      const int db = static_cast<int>(c & 0xFF) - q.rgbBlue;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestD) {
        bestD = d;
        best = makeArgb(q.rgbRed, q.rgbGreen, q.rgbBlue) & 0xFFFFFF;
      }
    }
    colors.push_back(best);
  }
  return colors;
}

// The measured pictures written out, so that other quantizers can be scored on exactly
// the same pixels: per picture its visible colours (PPM) and which pixels show (PGM, 255
// for shown), and a line in index.tsv with the file stem, our PSNR and the picture's name.
class QualityDump {
 public:
  explicit QualityDump(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    index_.open(folder_ / "index.tsv");
    index_.precision(10);
  }

  void add(const std::string& name, int width, int height, const Visible& v, double ours) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "%04zu", ++count_);
    const std::string header = std::to_string(width) + ' ' + std::to_string(height) + "\n255\n";
    std::ofstream colors(folder_ / (std::string(stem) + ".ppm"), std::ios::binary);
    std::ofstream shown(folder_ / (std::string(stem) + ".pgm"), std::ios::binary);
    colors << "P6\n" << header;
    shown << "P5\n" << header;
    for (std::size_t i = 0; i < v.color.size(); ++i) {
      for (int shift = 16; shift >= 0; shift -= 8)
        colors.put(static_cast<char>((v.color[i] >> shift) & 0xFF));
      shown.put(static_cast<char>(v.shown[i] ? 0xFF : 0));
    }
    index_ << stem << '\t' << ours << '\t' << name << '\n';
  }

 private:
  fs::path folder_;
  std::ofstream index_;
  std::size_t count_ = 0;
};

// What tells one shown picture from another: its size, and each pixel's colour where it
// shows (a hidden pixel's colour never reaches the screen, nor the written icon).
std::vector<Argb> shownKey(const IconPicture& picture, const Visible& v) {
  std::vector<Argb> key{static_cast<Argb>(picture.width()), static_cast<Argb>(picture.height())};
  for (std::size_t i = 0; i < v.color.size(); ++i)
    key.push_back(v.shown[i] ? v.color[i] : 0xFF000000u);
  return key;
}

void measureQuality(benchmark::State& state, std::vector<Art> (*corpus)()) {
  ScopedDisplay display(Display{});
  std::vector<Art> art = corpus();
  for (Art& a : drawnArt({16, 32, 48, 256})) art.push_back(std::move(a));
  // With ICON_QUALITY_DETAIL set, each picture's figures are listed as well.
  const bool detail = std::getenv("ICON_QUALITY_DETAIL") != nullptr;

  double adaptive = 0, fixed = 0, adaptiveRich = 0, adaptiveDistinct = 0, fixedDistinct = 0;
  std::size_t measured = 0, exact = 0, rich = 0;
  double worst = kExactPsnr;
  // The public icon files hold one test pattern at every size and depth, many of them
  // pixel for pixel the same picture; a varied set counts each picture it shows once.
  std::set<std::vector<Argb>> seen;
  const char* dumpFolder = std::getenv("ICON_QUALITY_DUMP");
  for (auto _ : state) {
    std::optional<QualityDump> dump;
    if (dumpFolder) dump.emplace(dumpFolder);
    adaptive = fixed = adaptiveRich = adaptiveDistinct = fixedDistinct = 0;
    measured = exact = rich = 0;
    worst = kExactPsnr;
    seen.clear();
    for (const Art& a : art) {
      const Visible source = visibleOf(*a.picture);
      const double ours = psnr(source, writtenColors(*a.picture));
      if (ours < 0) continue;
      const double theirs = psnr(source, fixedPaletteColors(source));
      if (detail) std::printf("%7.2f %7.2f  %s\n", ours, theirs, a.name.c_str());
      if (dump) dump->add(a.name, a.picture->width(), a.picture->height(), source, ours);
      adaptive += ours;
      fixed += theirs;
      ++measured;
      if (seen.insert(shownKey(*a.picture, source)).second) {
        adaptiveDistinct += ours;
        fixedDistinct += theirs;
      }
      if (ours == kExactPsnr) {
        ++exact;
      } else {
        adaptiveRich += ours;
        ++rich;
        worst = std::min(worst, ours);
      }
    }
  }
  state.counters["images"] = static_cast<double>(measured);
  state.counters["exact"] = static_cast<double>(exact);
  state.counters["psnr_mean_dB"] = adaptive / static_cast<double>(measured);
  state.counters["psnr_fixed16_dB"] = fixed / static_cast<double>(measured);
  state.counters["psnr_mean_inexact_dB"] = rich ? adaptiveRich / static_cast<double>(rich) : 0;
  state.counters["psnr_worst_dB"] = worst;
  state.counters["distinct"] = static_cast<double>(seen.size());
  state.counters["psnr_mean_distinct_dB"] = adaptiveDistinct / static_cast<double>(seen.size());
  state.counters["psnr_fixed16_distinct_dB"] = fixedDistinct / static_cast<double>(seen.size());
}
BENCHMARK_CAPTURE(measureQuality, corpus_as_opened, corpusAsOpened)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measureQuality, corpus_every_image, corpusEveryImage)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Writing one 256 x 256 icon (the 16-colour conversion and the file's bytes).
void BM_Write256(benchmark::State& state, Canvas (*draw)(int)) {
  ScopedDisplay display(Display{});
  std::unique_ptr<IconPicture> picture = toPicture(draw(256));
  for (auto _ : state) {
    benchmark::DoNotOptimize(encodeIcon(*picture));
  }
}
BENCHMARK_CAPTURE(BM_Write256, badge, badge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write256, sphere, sphere)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write256, folder, folder)->Unit(benchmark::kMillisecond);

// The photograph among the corpus icons: the most distinct colours a 256 x 256 icon has.
void BM_Write256Photo(benchmark::State& state) {
  ScopedDisplay display(Display{});
  const std::vector<std::uint8_t> bytes =
      readBytes(corpusFolder() / "ico" / "pillow" / "hopper_256x256.ico");
  if (bytes.size() < kIconDirSize) {
    state.SkipWithError("no corpus");
    return;
  }
  const ICONDIRENTRY entry = readIconEntry(bytes, 0);
  std::unique_ptr<IconPicture> picture =
      decodeIconImage(bytes, entry, entry.width(), entry.height());
  for (auto _ : state) {
    benchmark::DoNotOptimize(encodeIcon(*picture));
  }
}
BENCHMARK(BM_Write256Photo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
