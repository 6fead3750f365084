#include "icontool/IcnsMake.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "base/Errors.h"
#include "base/Parallel.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsWrite.h"
#include "image/Resize.h"
#include "image/RowSource.h"

namespace tarvello {

MadeIcon makeIcns(std::vector<Art> art, const std::vector<int>& sizes) {
  std::vector<int> sides = sizes;
  std::sort(sides.begin(), sides.end());
  sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
  std::vector<RgbaImage> pictures;
  const Art::Drawer* drawer = nullptr;
  for (Art& source : art) {
    for (RgbaImage& picture : source.pictures) pictures.push_back(std::move(picture));
    if (source.drawable() && !drawer) drawer = &source.drawAt;
  }
  const bool unwritable = std::any_of(sides.begin(), sides.end(),
                                      [](int side) { return icnsCodesForSide(side).empty(); });
  if ((pictures.empty() && !drawer) || sides.empty() || unwritable) {
    throw EInvalidGraphic(kBitmapImageNotValid);
  }
  for (RgbaImage& picture : pictures) {
    if (picture.width != picture.height) picture = squareOnTransparent(picture);
  }

  MadeIcon made;
  // Where each side comes from, as the icon maker decides it.
  struct SideWork {
    int side = 0;
    const RgbaImage* exact = nullptr;
    bool drawn = false;
    const RgbaImage* from = nullptr;
    std::size_t made = 0;  // its place among the sides made from `from`
  };
  std::vector<SideWork> work;
  for (const int side : sides) {
    SideWork next{side};
    const RgbaImage* larger = nullptr;
    const RgbaImage* biggest = pictures.empty() ? nullptr : &pictures.front();
    for (const RgbaImage& picture : pictures) {
      if (picture.width == side && !next.exact) next.exact = &picture;
      if (picture.width > side && (!larger || picture.width < larger->width)) larger = &picture;
      if (picture.width > biggest->width) biggest = &picture;
    }
    if (!next.exact && drawer) {
      next.drawn = true;
    } else if (!next.exact) {
      next.from = larger ? larger : biggest;
      if (!larger) {
        const std::string wanted = std::to_string(side);
        const std::string largest = std::to_string(biggest->width);
        made.warnings.push_back(wanted + "x" + wanted +
                                " is larger than every source (the largest is " + largest +
                                "x" + largest + "); it is scaled up");
      }
    }
    work.push_back(next);
  }

  // One resampler for each source sides are made from, so it is read once for all of them.
  std::map<const RgbaImage*, std::vector<ResizeSize>> sidesFrom;
  for (SideWork& side : work) {
    if (!side.from) continue;
    std::vector<ResizeSize>& list = sidesFrom[side.from];
    side.made = list.size();
    list.push_back({side.side, side.side});
  }
  std::map<const RgbaImage*, RgbaResampler> resamplers;
  for (auto& [picture, list] : sidesFrom) {
    RgbaResampler& resampler =
        resamplers
            .emplace(std::piecewise_construct, std::forward_as_tuple(picture),
                     std::forward_as_tuple(picture->width, picture->height,
                                           CanvasPlacement::whole(picture->width, picture->height),
                                           std::move(list)))
            .first->second;
    // The pictures are held here for the whole run, so their rows are lent, not owned.
    HeldRows rows(std::shared_ptr<const RgbaImage>(std::shared_ptr<const RgbaImage>(), picture));
    resampler.read(rows);
  }

  // The largest side takes longest to encode, so it is started first; each task fills only
  // its own place, and the file is put together smallest first afterwards.
  std::vector<std::vector<IcnsChunk>> elements(work.size());
  forEachOnCores(work.size(), [&](std::size_t task) {
    const std::size_t w = work.size() - 1 - task;
    const SideWork& side = work[w];
    if (side.exact) {
      elements[w] = encodeIcnsElements(*side.exact);
      return;
    }
    const RgbaImage picture =
        side.drawn ? (*drawer)(side.side) : resamplers.at(side.from).made(side.made);
    if (picture.width != side.side || picture.height != side.side) {
      throw EInvalidGraphic(kBitmapImageNotValid);
    }
    elements[w] = encodeIcnsElements(picture);
  });
  std::vector<IcnsChunk> chunks;
  for (std::vector<IcnsChunk>& side : elements) {
    for (IcnsChunk& chunk : side) chunks.push_back(std::move(chunk));
  }
  made.bytes = assembleIcns(chunks);
  return made;
}

}  // namespace tarvello
