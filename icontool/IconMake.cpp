#include "icontool/IconMake.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <string>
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

namespace {

// A picture's side once centred on its square.
int squareSide(const PictureRows& picture) { return std::max(picture.width, picture.height); }

}  // namespace

RgbaImage readOnSquare(const PictureRows& picture) {
  const CanvasPlacement at = CanvasPlacement::centredOnSquare(picture.width, picture.height);
  RgbaImage square;
  square.width = at.canvasWidth;
  square.height = at.canvasHeight;
  square.rgba.assign(static_cast<std::size_t>(square.width) * square.height * 4, 0);
  const std::unique_ptr<RowSource> rows = picture.open();
  const auto rowBytes = static_cast<std::size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height;) {
    std::uint8_t* first =
        square.rgba.data() + (static_cast<std::size_t>(at.top + y) * square.width + at.left) * 4;
    const int same = std::clamp(rows->next(first), 1, picture.height - y);
    for (int k = 1; k < same; ++k) {
      std::copy_n(first, rowBytes, first + static_cast<std::size_t>(k) * square.width * 4);
    }
    y += same;
  }
  return square;
}

ArtPictures gatherPictures(std::vector<Art>& art) {
  ArtPictures gathered;
  for (std::size_t a = 0; a < art.size(); ++a) {
    Art& source = art[a];
    for (RgbaImage& picture : source.pictures) {
      gathered.pictures.push_back(PictureRows::held(std::move(picture)));
      gathered.artOf.push_back(a);
    }
    for (PictureRows& picture : source.streamed) {
      gathered.pictures.push_back(std::move(picture));
      gathered.artOf.push_back(a);
    }
    if (source.drawable() && !gathered.drawer) gathered.drawer = &source.drawAt;
  }
  return gathered;
}

MadeIcon makeIcon(std::vector<Art> art, const IconMakeOptions& options, std::size_t* failedArt) {
  ArtPictures gathered = gatherPictures(art);
  std::vector<PictureRows>& pictures = gathered.pictures;
  const std::vector<std::size_t>& artOf = gathered.artOf;
  const Art::Drawer* drawer = gathered.drawer;
  if ((pictures.empty() && !drawer) || options.sizes.empty()) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  // A failure while a picture's pixels are read is its source's.
  auto fromPicture = [&](std::size_t p, auto&& work) {
    try {
      return work();
    } catch (...) {
      if (failedArt) *failedArt = artOf[p];
      throw;
    }
  };

  const std::vector<PlannedEntry> plan = planEntries(options);
  MadeIcon made;

  // Where each size comes from: a picture whose square is exactly its size, else the
  // drawing, else the smallest larger picture, else (with a warning) the largest. Pictures
  // that are not square are centred on a transparent square, whose side is what is
  // compared. Sizes are in file order, largest first.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct SizeWork {
    int size = 0;
    std::size_t exact = kNone;
    bool drawn = false;
    std::size_t from = kNone;
    std::size_t made = 0;              // its place among the sizes made from `from`
    std::vector<std::size_t> entries;  // positions in the plan
  };
  std::vector<SizeWork> work;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (!work.empty() && work.back().size == plan[i].size) {
      work.back().entries.push_back(i);
      continue;
    }
    SizeWork next{plan[i].size, kNone, false, kNone, 0, {i}};
    std::size_t larger = kNone;
    std::size_t biggest = pictures.empty() ? kNone : 0;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
      const int side = squareSide(pictures[p]);
      if (side == next.size && next.exact == kNone) next.exact = p;
      if (side > next.size && (larger == kNone || side < squareSide(pictures[larger]))) {
        larger = p;
      }
      if (side > squareSide(pictures[biggest])) biggest = p;
    }
    if (next.exact == kNone && drawer) {
      next.drawn = true;
    } else if (next.exact == kNone) {
      next.from = larger != kNone ? larger : biggest;
      if (larger == kNone) {
        const std::string side = std::to_string(next.size);
        const std::string source = std::to_string(squareSide(pictures[biggest]));
        made.warnings.push_back(side + "x" + side +
                                " is larger than every source (the largest is " + source + "x" +
                                source + "); it is scaled up");
      }
    }
    work.push_back(std::move(next));
  }

  // One resampler for each picture that sizes are made from, holding all of its sizes, so
  // the picture is read once however many sizes come from it. The pictures are read one
  // after another, each spread over the cores as its rows come in.
  std::map<std::size_t, std::vector<ResizeSize>> sizesFrom;
  for (SizeWork& size : work) {
    if (size.from == kNone) continue;
    std::vector<ResizeSize>& sizes = sizesFrom[size.from];
    size.made = sizes.size();
    sizes.push_back({size.size, size.size});
  }
  std::map<std::size_t, RgbaResampler> resamplers;
  for (auto& [p, sizes] : sizesFrom) {
    const PictureRows& picture = pictures[p];
    RgbaResampler& resampler =
        resamplers
            .emplace(std::piecewise_construct, std::forward_as_tuple(p),
                     std::forward_as_tuple(
                         picture.width, picture.height,
                         CanvasPlacement::centredOnSquare(picture.width, picture.height),
                         std::move(sizes)))
            .first->second;
    fromPicture(p, [&] {
      const std::unique_ptr<RowSource> rows = picture.open();
      resampler.read(*rows);
    });
  }
  std::map<std::size_t, RgbaImage> exactPictures;
  for (const SizeWork& size : work) {
    if (size.exact != kNone && !exactPictures.contains(size.exact)) {
      exactPictures.emplace(
          size.exact, fromPicture(size.exact, [&] { return readOnSquare(pictures[size.exact]); }));
    }
  }

  // Each size is finished and encoded on the cores, largest first, as it takes longest.
  // Each task writes only its own entries, and the file is put together in plan order
  // afterwards, so the bytes never depend on which task ends first.
  std::vector<EncodedEntry> entries(plan.size());
  forEachOnCores(work.size(), [&](std::size_t w) {
    const SizeWork& size = work[w];
    RgbaImage picture;
    if (size.drawn) {
      picture = (*drawer)(size.size);
      if (picture.width != size.size || picture.height != size.size) {
        throw EInvalidGraphic(kBitmapImageNotValid);
      }
    } else if (size.exact == kNone) {
      picture = resamplers.at(size.from).made(size.made);
    }
    for (std::size_t i : size.entries) {
      entries[i] = encodeIconEntry(size.exact != kNone ? exactPictures.at(size.exact) : picture,
                                   plan[i].encoding);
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
