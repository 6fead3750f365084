#include "icontool/IcnsMake.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "base/Errors.h"
#include "base/Parallel.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsWrite.h"
#include "image/Resize.h"
#include "image/RowSource.h"

namespace tarvello {

namespace {

// Rows handed on from a source as they are read, each also put into a picture of the
// source centred on its transparent square: a picture both made a side of the file as it
// is and resampled to the others is then decoded once, not once for each use.
class KeptRows final : public RowSource {
 public:
  KeptRows(RowSource& rows, RgbaImage& square, CanvasPlacement at)
      : rows_(rows), square_(square), at_(at) {}

  int width() const override { return rows_.width(); }
  int height() const override { return rows_.height(); }
  int next(std::uint8_t* row) override {
    const int same = std::clamp(rows_.next(row), 1, rows_.height() - y_);
    const auto rowBytes = static_cast<std::size_t>(rows_.width()) * 4;
    for (int k = 0; k < same; ++k) {
      std::copy_n(row, rowBytes,
                  square_.rgba.data() +
                      (static_cast<std::size_t>(at_.top + y_ + k) * square_.width + at_.left) * 4);
    }
    y_ += same;
    return same;
  }

 private:
  RowSource& rows_;
  RgbaImage& square_;
  CanvasPlacement at_;
  int y_ = 0;
};

}  // namespace

MadeIcon makeIcns(std::vector<Art> art, const std::vector<int>& sizes, std::size_t* failedArt) {
  std::vector<int> sides = sizes;
  std::sort(sides.begin(), sides.end());
  sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
  ArtPictures gathered = gatherPictures(art);
  std::vector<PictureRows>& pictures = gathered.pictures;
  const std::vector<std::size_t>& artOf = gathered.artOf;
  const Art::Drawer* drawer = gathered.drawer;
  const bool unwritable = std::any_of(sides.begin(), sides.end(),
                                      [](int side) { return icnsCodesForSide(side).empty(); });
  if ((pictures.empty() && !drawer) || sides.empty() || unwritable) {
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
  // Pictures that are not square are taken centred on a transparent square.
  auto squareSide = [&](std::size_t p) { return std::max(pictures[p].width, pictures[p].height); };

  MadeIcon made;
  // Where each side comes from, as the icon maker decides it.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct SideWork {
    int side = 0;
    std::size_t exact = kNone;
    bool drawn = false;
    std::size_t from = kNone;
    std::size_t made = 0;  // its place among the sides made from `from`
  };
  std::vector<SideWork> work;
  for (const int side : sides) {
    SideWork next{side};
    std::size_t larger = kNone;
    std::size_t largest = pictures.empty() ? kNone : 0;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
      const int pictureSide = squareSide(p);
      if (pictureSide == side && next.exact == kNone) next.exact = p;
      if (pictureSide > side && (larger == kNone || pictureSide < squareSide(larger))) larger = p;
      if (pictureSide > squareSide(largest)) largest = p;
    }
    if (next.exact == kNone && drawer) {
      next.drawn = true;
    } else if (next.exact == kNone) {
      next.from = larger != kNone ? larger : largest;
      if (larger == kNone) {
        const std::string wanted = std::to_string(side);
        const std::string most = std::to_string(squareSide(largest));
        made.warnings.push_back(wanted + "x" + wanted +
                                " is larger than every source (the largest is " + most + "x" +
                                most + "); it is scaled up");
      }
    }
    work.push_back(next);
  }

  // One resampler for each picture sides are made from, so it is read once, a row at a
  // time, for all of them: what is held follows the sides made, not the source's size.
  std::map<std::size_t, std::vector<ResizeSize>> sidesFrom;
  for (SideWork& side : work) {
    if (side.from == kNone) continue;
    std::vector<ResizeSize>& list = sidesFrom[side.from];
    side.made = list.size();
    list.push_back({side.side, side.side});
  }
  const auto madeExactly = [&](std::size_t p) {
    return std::any_of(work.begin(), work.end(),
                       [&](const SideWork& side) { return side.exact == p; });
  };
  std::map<std::size_t, RgbaImage> exactPictures;
  std::map<std::size_t, RgbaResampler> resamplers;
  for (auto& [index, list] : sidesFrom) {
    // A plain copy of the index, as the lambda below may not capture a structured binding
    // on every compiler the project builds with.
    const std::size_t p = index;
    const PictureRows& picture = pictures[p];
    const CanvasPlacement placement =
        CanvasPlacement::centredOnSquare(picture.width, picture.height);
    RgbaResampler& resampler = resamplers
                                   .emplace(std::piecewise_construct, std::forward_as_tuple(p),
                                            std::forward_as_tuple(picture.width, picture.height,
                                                                  placement, std::move(list)))
                                   .first->second;
    fromPicture(p, [&] {
      const std::unique_ptr<RowSource> rows = picture.open();
      if (!madeExactly(p)) {
        resampler.read(*rows);
        return;
      }
      RgbaImage square;
      square.width = placement.canvasWidth;
      square.height = placement.canvasHeight;
      square.rgba.assign(static_cast<std::size_t>(square.width) * square.height * 4, 0);
      KeptRows kept(*rows, square, placement);
      resampler.read(kept);
      exactPictures.emplace(p, std::move(square));
    });
  }
  for (const SideWork& side : work) {
    if (side.exact != kNone && !exactPictures.contains(side.exact)) {
      exactPictures.emplace(
          side.exact, fromPicture(side.exact, [&] { return readOnSquare(pictures[side.exact]); }));
    }
  }

  // The largest side takes longest to encode, so it is started first and has a core to
  // itself while the others share the rest; each task fills only its own place, and the
  // file is put together smallest first afterwards.
  std::vector<std::vector<IcnsChunk>> elements(work.size());
  forEachOnCores(work.size(), [&](std::size_t task) {
    const std::size_t w = work.size() - 1 - task;
    const SideWork& side = work[w];
    if (side.exact != kNone) {
      elements[w] = encodeIcnsElements(exactPictures.at(side.exact));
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
