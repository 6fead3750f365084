/*
 * Builds an icon or cursor file from source art. planEntries turns the requested sizes into an
 * ordered plan, largest first. makeIcon squares each source, fills each planned entry from the
 * best source, and resamples each size only once and each source's weights only once. The encoded
 * entries, with one scaled hotspot each for a cursor, go to assembleIconFile, and any size that
 * had to be scaled up is named in the warnings.
 */
#include "conversion/IconMake.h"

#include <algorithm>
#include <map>

#include "formats/RgbaResize.h"
#include "graphics/Errors.h"

namespace tarvello {

std::vector<PlannedEntry> planEntries(const IconMakeOptions& options) {
  std::vector<int> sizes = options.sizes;
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  // Sorting descending before unique drops repeats, so sizes {16, 32, 16} plan as 32 then 16.
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  std::vector<PlannedEntry> plan;
  for (int size : sizes) {
    // A pngFrom of 0 or less turns PNG off; with pngFrom 256, a 256 entry is PNG and a 48 entry is
    // Bgra32.
    const bool png = options.pngFrom > 0 && size >= options.pngFrom;
    plan.push_back({size, png ? EntryEncoding::Png : EntryEncoding::Bgra32});
    // A classic size gets two more entries of the same size, right after its 32-bit one.
    if (options.classic &&
        std::find(kClassicSizes.begin(), kClassicSizes.end(), size) != kClassicSizes.end()) {
      plan.push_back({size, EntryEncoding::Indexed8});
      plan.push_back({size, EntryEncoding::Indexed4});
    }
  }
  return plan;
}

Hotspot scaledHotspot(Hotspot hotspot, int largestSize, int size) {
  auto scale = [&](int at) {
    // Rounds to the nearest pixel: x 31 at largest 256 and size 32 gives (1984 + 256) / 512 = 4.
    // The clamp keeps it inside the entry, so 255 at size 16 gives 16, clamped to 15.
    const std::int64_t scaled =
        (std::int64_t{at} * size * 2 + largestSize) / (std::int64_t{2} * largestSize);
    return static_cast<int>(std::clamp<std::int64_t>(scaled, 0, size - 1));
  };
  return {scale(hotspot.x), scale(hotspot.y)};
}

MadeIcon makeIcon(const std::vector<RgbaImage>& art, const IconMakeOptions& options) {
  if (art.empty() || options.sizes.empty()) throw EInvalidGraphic(kBitmapImageNotValid);
  std::vector<RgbaImage> squares;
  squares.reserve(art.size());
  for (const RgbaImage& picture : art) squares.push_back(squareOnTransparent(picture));

  const std::vector<PlannedEntry> plan = planEntries(options);
  // The plan is sorted descending and is not empty, since sizes was checked above, so its first
  // entry is the largest size.
  const int largest = plan.front().size;
  MadeIcon made;
  std::vector<EncodedEntry> entries;
  std::vector<Hotspot> hotspots;
  // Each size is resampled once, whatever number of images it gets; ordered by size so
  // nothing about the bytes depends on hashing.
  std::map<int, RgbaImage> pictures;
  // Each source is weighted by its opacity once, however many sizes are made from it.
  std::map<const RgbaImage*, RgbaResampler> resamplers;
  for (const PlannedEntry& entry : plan) {
    auto found = pictures.find(entry.size);
    if (found == pictures.end()) {
      const RgbaImage* exact = nullptr;
      const RgbaImage* larger = nullptr;
      const RgbaImage* biggest = &squares.front();
      // An exact width wins, the first one found; else the smallest larger source; else the
      // biggest, which is scaled up.
      for (const RgbaImage& square : squares) {
        if (square.width == entry.size && !exact) exact = &square;
        if (square.width > entry.size && (!larger || square.width < larger->width)) {
          larger = &square;
        }
        if (square.width > biggest->width) biggest = &square;
      }
      RgbaImage picture;
      if (exact) {
        picture = *exact;
      } else {
        const RgbaImage& from = larger ? *larger : *biggest;
        if (!larger) {
          const std::string side = std::to_string(entry.size);
          const std::string source = std::to_string(biggest->width);
          made.warnings.push_back(side + "x" + side +
                                  " is larger than every source (the largest is " + source + "x" +
                                  source + "); it is scaled up");
        }
        // Keyed by address into squares, which is not changed again, so the addresses stay valid
        // for the whole loop.
        auto prepared = resamplers.find(&from);
        if (prepared == resamplers.end())
          prepared = resamplers.emplace(&from, RgbaResampler(from)).first;
        picture = prepared->second.resize(entry.size, entry.size);
      }
      found = pictures.emplace(entry.size, std::move(picture)).first;
    }
    entries.push_back(encodeIconEntry(found->second, entry.encoding));
    if (options.cursor) hotspots.push_back(scaledHotspot(options.hotspot, largest, entry.size));
  }
  made.bytes = assembleIconFile(entries, hotspots);
  return made;
}

}  // namespace tarvello
