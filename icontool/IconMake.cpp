#include "icontool/IconMake.h"

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

#include "base/Errors.h"
#include "base/Parallel.h"
#include "image/Resize.h"

namespace tarvello {

std::vector<PlannedEntry> planEntries(const IconMakeOptions& options) {
  std::vector<int> sizes = options.sizes;
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  std::vector<PlannedEntry> plan;
  for (int size : sizes) {
    // Within a size the deepest image comes last: readers that choose by the directory's
    // colour counts give a tie to the later entry, and a 32-bit image counts its colours
    // as 0, as an 8-bit one must, so only last is it sure to be the one taken.
    if (options.classic &&
        std::find(kClassicSizes.begin(), kClassicSizes.end(), size) != kClassicSizes.end()) {
      plan.push_back({size, EntryEncoding::Indexed4});
      plan.push_back({size, EntryEncoding::Indexed8});
    }
    const bool png = options.pngFrom > 0 && size >= options.pngFrom;
    plan.push_back({size, png ? EntryEncoding::Png : EntryEncoding::Bgra32});
  }
  return plan;
}

Hotspot scaledHotspot(Hotspot hotspot, int largestSize, int size) {
  auto scale = [&](int at) {
    const std::int64_t scaled =
        (std::int64_t{at} * size * 2 + largestSize) / (std::int64_t{2} * largestSize);
    return static_cast<int>(std::clamp<std::int64_t>(scaled, 0, size - 1));
  };
  return {scale(hotspot.x), scale(hotspot.y)};
}

MadeIcon makeIcon(std::vector<Art> art, const IconMakeOptions& options) {
  // The fixed pictures of every source in the order given, and the first drawing.
  std::vector<RgbaImage> pictures;
  const Art::Drawer* drawer = nullptr;
  for (Art& source : art) {
    for (RgbaImage& picture : source.pictures) pictures.push_back(std::move(picture));
    if (source.drawable() && !drawer) drawer = &source.drawAt;
  }
  if ((pictures.empty() && !drawer) || options.sizes.empty()) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  // Square art is used as it is; only the rest is copied onto a square.
  for (RgbaImage& picture : pictures) {
    if (picture.width != picture.height) picture = squareOnTransparent(picture);
  }

  const std::vector<PlannedEntry> plan = planEntries(options);
  MadeIcon made;

  // Where each size comes from: a picture of exactly its size, else the drawing, else the
  // smallest larger picture, else (with a warning) the largest. Sizes are in file order,
  // largest first.
  struct SizeWork {
    int size = 0;
    const RgbaImage* exact = nullptr;
    bool drawn = false;
    const RgbaImage* from = nullptr;
    std::size_t made = 0;              // its place among the sizes made from `from`
    std::vector<std::size_t> entries;  // positions in the plan
  };
  std::vector<SizeWork> work;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!work.empty() && work.back().size == plan[i].size) {
      work.back().entries.push_back(i);
      continue;
    }
    SizeWork next{plan[i].size, nullptr, false, nullptr, 0, {i}};
    const RgbaImage* larger = nullptr;
    const RgbaImage* biggest = pictures.empty() ? nullptr : &pictures.front();
    for (const RgbaImage& picture : pictures) {
      if (picture.width == next.size && !next.exact) next.exact = &picture;
      if (picture.width > next.size && (!larger || picture.width < larger->width)) {
        larger = &picture;
      }
      if (picture.width > biggest->width) biggest = &picture;
    }
    if (!next.exact && drawer) {
      next.drawn = true;
    } else if (!next.exact) {
      next.from = larger ? larger : biggest;
      if (!larger) {
        const std::string side = std::to_string(next.size);
        const std::string source = std::to_string(biggest->width);
        made.warnings.push_back(side + "x" + side +
                                " is larger than every source (the largest is " + source + "x" +
                                source + "); it is scaled up");
      }
    }
    work.push_back(std::move(next));
  }

  // One resampler for each source that sizes are made from, holding all of its sizes, so
  // the source is read once however many sizes come from it.
  std::map<const RgbaImage*, std::vector<ResizeSize>> sizesFrom;
  for (SizeWork& size : work) {
    if (!size.from) continue;
    std::vector<ResizeSize>& sizes = sizesFrom[size.from];
    size.made = sizes.size();
    sizes.push_back({size.size, size.size});
  }
  std::map<const RgbaImage*, RgbaResampler> resamplers;
  for (auto& [picture, sizes] : sizesFrom) {
    resamplers.emplace(std::piecewise_construct, std::forward_as_tuple(picture),
                       std::forward_as_tuple(*picture, std::move(sizes)));
  }

  // Two rounds of tasks shared out between the cores. First the sources' rows are spread,
  // a band at a time; then each size is finished and encoded, largest first, as it takes
  // longest. Each task writes only its own rows or entries, and the file is put together
  // in plan order afterwards, so the bytes never depend on which task ends first.
  constexpr int kBandRows = 32;
  struct Band {
    RgbaResampler* resampler;
    int first;
  };
  std::vector<Band> bands;
  for (auto& [picture, resampler] : resamplers) {
    for (int y = 0; y < picture->height; y += kBandRows) bands.push_back({&resampler, y});
  }
  forEachOnCores(bands.size(), [&](std::size_t b) {
    bands[b].resampler->spreadRows(bands[b].first, bands[b].first + kBandRows);
  });
  std::vector<EncodedEntry> entries(plan.size());
  forEachOnCores(work.size(), [&](std::size_t w) {
    const SizeWork& size = work[w];
    RgbaImage picture;
    if (size.drawn) {
      picture = (*drawer)(size.size);
      if (picture.width != size.size || picture.height != size.size) {
        throw EInvalidGraphic(kBitmapImageNotValid);
      }
    } else if (!size.exact) {
      picture = resamplers.at(size.from).made(size.made);
    }
    for (std::size_t i : size.entries) {
      entries[i] = encodeIconEntry(size.exact ? *size.exact : picture, plan[i].encoding);
    }
  });

  std::vector<Hotspot> hotspots;
  if (options.cursor) {
    for (const PlannedEntry& entry : plan) {
      hotspots.push_back(scaledHotspot(options.hotspot, plan.front().size, entry.size));
    }
  }
  made.bytes = assembleIconFile(entries, hotspots);
  return made;
}

}  // namespace tarvello
