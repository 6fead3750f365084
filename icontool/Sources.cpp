#include "icontool/Sources.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "base/Errors.h"
#include "base/Limits.h"
#include "codecs/bmp/BmpRead.h"
#include "codecs/icns/Icns.h"
#include "codecs/icns/IcnsRead.h"
#include "codecs/ico/Ico.h"
#include "codecs/ico/IconRgba.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/pe/ProgramResources.h"
#include "codecs/png/Png.h"
#include "codecs/webp/WebP.h"
#include "icontool/ProgramArt.h"
#include "io/ByteReader.h"

namespace tarvello {

namespace {

bool isBitmap(std::span<const std::uint8_t> file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

// Reserved word 0, type 1 (icon) or 2 (cursor), then at least one image.
bool isIcon(std::span<const std::uint8_t> file) {
  return file.size() >= kIconDirSize && file[0] == 0 && file[1] == 0 &&
         (file[2] == 1 || file[2] == 2) && file[3] == 0 && (file[4] != 0 || file[5] != 0);
}

// Art of one picture, moved in: a list in braces would copy it, and for a moment hold a
// large picture twice.
Art onePicture(RgbaImage picture) {
  std::vector<RgbaImage> pictures;
  pictures.push_back(std::move(picture));
  return Art::fixed(std::move(pictures));
}

Art readBitmapArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  return onePicture(decodeBmp(file, caps));
}

Art readPngArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  return onePicture(readPngRgba(file, caps));
}

// Refuses, before anything is inflated, a picture with more pixels than its compressed file
// may hold, each pixel counting `weight` times.
void checkSourcePixels(std::int64_t width, std::int64_t height, std::uint64_t fileBytes,
                       int weight) {
  const std::optional<std::int64_t> pixels = limits::checkedMul(width, height);
  if (!pixels || *pixels > limits::sourcePixelsAllowed(fileBytes, weight)) {
    throw EInvalidGraphic(limits::overSourcePixelsText(width, height, fileBytes, weight));
  }
}

// PNG rows are streamed, so what a pixel costs is inflating its samples: 16-bit ones twice.
constexpr int kPngPixelWeight = 1;
constexpr int kPngWidePixelWeight = 2;
// JPEG and WebP pictures are decoded whole, 4 bytes a pixel held while the icons are made.
constexpr int kWholePixelWeight = 2;

Art readIconFileArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  return Art::fixed(readIconArt(file, caps));
}

// Refuses, before any is read, a picture whose weights across its sides could not be
// worked out in storage of a picture's size.
void checkStreamedSides(int width, int height) {
  if (width > limits::kMaxDimension || height > limits::kMaxDimension) {
    throw EInvalidGraphic(limits::overSideLimitText(width, height, limits::kMaxDimension));
  }
}

// A streamed picture of `rows`, opened once now so that its headers are checked while the
// source is being read.
template <class Open>
PictureRows streamedPicture(Open open) {
  const std::unique_ptr<RowSource> first = open();
  checkStreamedSides(first->width(), first->height());
  return {first->width(), first->height(), std::move(open)};
}

Art streamBitmapArt(SourceBytes file, const limits::Limits& caps) {
  return Art::rows({streamedPicture([file, caps] { return bmpRows(*file, caps); })});
}

// A PNG source's rows, its damage reported as the damage of a PNG picture, as readPngRgba
// reports it.
class PngSourceRows final : public RowSource {
 public:
  explicit PngSourceRows(std::unique_ptr<RowSource> rows) : rows_(std::move(rows)) {}
  int width() const override { return rows_->width(); }
  int height() const override { return rows_->height(); }
  int next(std::uint8_t* row) override {
    try {
      return rows_->next(row);
    } catch (const EInvalidGraphic&) {
      throw EInvalidGraphic(kPngNotValid);
    }
  }

 private:
  std::unique_ptr<RowSource> rows_;
};

// The caps a PNG source is read under, once its header has passed the checks of sources.
limits::Limits pngSourceCaps(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  // IHDR's sides are read here so a picture over a cap is named as such, not as damage.
  if (const std::optional<PngHeader> header = readPngHeader(file)) {
    const std::uint32_t width = header->width;
    const std::uint32_t height = header->height;
    if (width > caps.maxPngSourceSide || height > caps.maxPngSourceSide) {
      throw EInvalidGraphic(pngTooLargeText(caps.maxPngSourceSide));
    }
    if (!caps.pixelsAllowed(width, height)) {
      throw EInvalidGraphic(caps.overPixelLimitText(width, height));
    }
    if (header->interlace != 0 && std::int64_t{width} * height > kMaxInterlacedPngPixels) {
      throw EInvalidGraphic(interlacedPngTooLargeText(width, height));
    }
    checkSourcePixels(width, height, file.size(),
                      header->bitDepth == 16 ? kPngWidePixelWeight : kPngPixelWeight);
  }
  // A source is a picture of its own, not an image inside an icon, so it is held to the
  // side cap of sources.
  limits::Limits sourceCaps = caps;
  sourceCaps.maxPngSide = caps.maxPngSourceSide;
  return sourceCaps;
}

Art streamPngArt(SourceBytes file, const limits::Limits& caps) {
  const limits::Limits sourceCaps = pngSourceCaps(*file, caps);
  return Art::rows({streamedPicture([file, sourceCaps]() -> std::unique_ptr<RowSource> {
    try {
      return std::make_unique<PngSourceRows>(pngRows(*file, file->size(), sourceCaps));
    } catch (const EInvalidGraphic&) {
      throw EInvalidGraphic(kPngNotValid);
    }
  })});
}

// Which entry of an icon file gives each distinct size, in the order the directory first
// gives each: of several images of one size, the one of most bits per pixel (a PNG image
// counts as 32), the first of equals.
std::vector<std::size_t> chosenIconEntries(std::span<const std::uint8_t> file) {
  if (file.size() < kIconDirSize) throw EInvalidGraphic(kIconImageNotValid);
  ByteReader header(file);
  header.skip(4);
  const std::uint16_t count = header.u16();
  if (count == 0 || file.size() < kIconDirSize + std::size_t{count} * kIconDirEntrySize) {
    throw EInvalidGraphic(kIconImageNotValid);
  }
  struct Choice {
    ImageSize size;
    std::size_t index;
    int bits;
  };
  std::vector<Choice> chosen;
  for (std::size_t i = 0; i < count; ++i) {
    const ICONDIRENTRY entry = readIconEntry(file, i);
    const std::optional<ImageSize> size = iconImageSize(file, entry);
    if (!size) throw EInvalidGraphic(kIconImageNotValid);
    const bool png = hasPngSignature(file.subspan(entry.dwImageOffset));
    // A cursor's directory keeps its hotspot where the bit count would be, so the depth
    // is read from the image's own header.
    int bits = 32;
    if (!png) {
      ByteReader image(file.subspan(entry.dwImageOffset), true);
      image.skip(14);
      bits = image.u16();
    }
    auto same = std::find_if(chosen.begin(), chosen.end(),
                             [&](const Choice& c) { return c.size == *size; });
    if (same == chosen.end()) {
      chosen.push_back({*size, i, bits});
    } else if (bits > same->bits) {
      *same = {*size, i, bits};
    }
  }
  std::vector<std::size_t> indexes;
  indexes.reserve(chosen.size());
  for (const Choice& c : chosen) indexes.push_back(c.index);
  return indexes;
}

Art streamIconArt(SourceBytes file, const limits::Limits& caps) {
  std::vector<PictureRows> pictures;
  for (const std::size_t index : chosenIconEntries(*file)) {
    const ICONDIRENTRY entry = readIconEntry(*file, index);
    pictures.push_back(
        streamedPicture([file, entry, caps] { return iconEntryRows(*file, entry, caps); }));
  }
  return Art::rows(std::move(pictures));
}

// A macOS icon's images are small and few (a side of 1024 at most, a budget of pixels for
// the file), so they are read whole rather than streamed.
Art readIcnsArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  return Art::fixed(decodeIcnsPictures(file, caps));
}

Art readJpegArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  const JpegSize size = readJpegSize(file);
  checkSourcePixels(size.width, size.height, file.size(), kWholePixelWeight);
  return onePicture(decodeJpeg(file, caps));
}

Art readWebPArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  if (const std::optional<WebPSize> size = readWebPSize(file)) {
    checkSourcePixels(size->width, size->height, file.size(), kWholePixelWeight);
  }
  return onePicture(decodeWebP(file, caps));
}

// The names are in the order the refusal of other files lists them.
constexpr std::array<SourceKind, 7> kSourceKinds{{
    {"bitmap", isBitmap, readBitmapArt, streamBitmapArt},
    {"icon", isIcon, readIconFileArt, streamIconArt},
    {"macOS icon", hasIcnsSignature, readIcnsArt},
    {"PNG", hasPngSignature, readPngArt, streamPngArt},
    {"JPEG", hasJpegSignature, readJpegArt},
    {"WebP", hasWebPSignature, readWebPArt},
    {"Windows program", isProgramFile, readProgramArt},
}};

// The table's kinds, then those the program added.
std::vector<SourceKind>& allKinds() {
  static std::vector<SourceKind> kinds(kSourceKinds.begin(), kSourceKinds.end());
  return kinds;
}

}  // namespace

std::span<const SourceKind> sourceKinds() { return allKinds(); }

void addSourceKind(const SourceKind& kind) { allKinds().push_back(kind); }

const SourceKind* sourceKindOf(std::span<const std::uint8_t> file) {
  for (const SourceKind& kind : allKinds()) {
    if (kind.recognises(file)) return &kind;
  }
  return nullptr;
}

std::string notAPictureText() {
  const std::span<const SourceKind> kinds = sourceKinds();
  std::string text = "Not a ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
    text += kinds[i].name;
  }
  return text + " picture";
}

Art readArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  const SourceKind* kind = sourceKindOf(file);
  if (!kind) throw EInvalidGraphic(notAPictureText());
  return kind->read(file, caps);
}

Art streamArt(std::vector<std::uint8_t> file, const limits::Limits& caps) {
  const SourceKind* kind = sourceKindOf(file);
  if (!kind) throw EInvalidGraphic(notAPictureText());
  if (!kind->stream) return kind->read(file, caps);
  return kind->stream(std::make_shared<const std::vector<std::uint8_t>>(std::move(file)), caps);
}

std::string pngTooLargeText(std::int64_t side) {
  return "PNG picture is larger than " + std::to_string(side) + " pixels on a side";
}

RgbaImage readPngRgba(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  const limits::Limits sourceCaps = pngSourceCaps(file, caps);
  try {
    return decodePng(file, file.size(), sourceCaps);
  } catch (const EInvalidGraphic&) {
    throw EInvalidGraphic(kPngNotValid);
  }
}

std::vector<RgbaImage> readIconArt(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  std::vector<RgbaImage> art;
  for (const std::size_t index : chosenIconEntries(file)) {
    art.push_back(decodeIconEntryRgba(file, readIconEntry(file, index), caps));
  }
  return art;
}

}  // namespace tarvello
