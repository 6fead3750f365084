#include "formats/Bitmap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "codecs/bmp/BmpRead.h"
#include "codecs/bmp/InfoHeader.h"
#include "base/Contract.h"
#include "base/Limits.h"
#include "io/Save.h"

namespace tarvello {

namespace {

[[noreturn]] void failInvalid() { throw EInvalidGraphic(kBitmapImageNotValid); }

// Storage for the pixels of a file. A picture the platform will not make fails the read
// as a platform error when it says why (out of memory), else as a picture not valid.
template <typename Make>
std::unique_ptr<Surface> fileStorage(Make make) {
  try {
    return make();
  } catch (const EOutOfResources& refused) {
    if (refused.errorCode() != 0) throw EOSError(refused.errorCode());
    failInvalid();
  }
}

// Storage just made for a picture of its own, filled white.
std::unique_ptr<Surface> whiteSurface(std::unique_ptr<Surface> surface) {
  PatBlt(*surface, 0, 0, surface->width(), surface->height(), WHITENESS);
  return surface;
}

// The header of a DIB copy of device storage at depth d: all that the copy has to say.
BITMAPINFO deviceDescription(const Surface& device) {
  BITMAPINFO info;
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biWidth = device.width();
  h.biHeight = device.height();
  h.biBitCount = static_cast<std::uint16_t>(device.planes() * device.bitsPerPixel());
  h.biCompression = BI_RGB;
  if (h.biBitCount == 1) {
    info.bmiColors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (h.biBitCount <= 8) {
    expects(GetDIBits(device, 0, device.height(), nullptr, info) != 0,
            "device storage has a table GetDIBits gives");
  }
  h.biSizeImage = 0;
  return info;
}

std::unique_ptr<Surface> makeDibCopy(const Surface& device) {
  BITMAPINFO info = deviceDescription(device);
  std::unique_ptr<Surface> copy = CreateDIBSection(info);
  if (info.bmiHeader.biBitCount > 8) {
    expects(GetDIBits(device, 0, device.height(), copy->bits(), info) == device.height(),
            "GetDIBits copies every row of device storage");
  } else {
    PatBlt(*copy, 0, 0, copy->width(), copy->height(), WHITENESS);
    BitBlt(*copy, 0, 0, copy->width(), copy->height(), device, 0, 0, SRCCOPY);
  }
  return copy;
}

void writeU32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Writes a file of the header, masks, table and pixels of `pixels`, described by
// `description` (which carries the resolution and colour counts to write).
void writeBitmapFile(WriteStream& stream, BITMAPINFOHEADER description, const Surface& pixels) {
  const int bits = description.biBitCount;
  std::vector<RGBQUAD> table = GetDIBColorTable(pixels);
  if (description.biClrUsed != 0 && description.biClrUsed < table.size()) {
    table.resize(description.biClrUsed);
  }
  // Above 8 bits no table is written, so no colour count may send a reader looking for
  // one: a count left in place would make it take pixel bytes for colours.
  if (!table.empty() || bits > 8) description.biClrUsed = static_cast<std::uint32_t>(table.size());
  const bool withMasks = bits > 8 && description.biCompression == BI_BITFIELDS;

  // The table's size is the one actually written, so bfOffBits always finds the pixels.
  const std::uint64_t headerBytes =
      kInfoHeaderSize + 4 * std::uint64_t{table.size()} + (withMasks ? kMaskBytes : 0);
  const std::uint64_t offBits = kFileHeaderSize + headerBytes;

  std::vector<std::uint8_t> fileHeader;
  putU16(fileHeader, kBitmapFileType);
  putU32(fileHeader, static_cast<std::uint32_t>(offBits + description.biSizeImage));
  putU16(fileHeader, 0);
  putU16(fileHeader, 0);
  putU32(fileHeader, static_cast<std::uint32_t>(offBits));
  stream.writeExact(fileHeader.data(), fileHeader.size());

  std::vector<std::uint8_t> infoHeader;
  BITMAPINFOHEADER written = description;
  written.biSize = kInfoHeaderSize;
  written.biPlanes = 1;
  putInfoHeader(infoHeader, written);
  stream.writeExact(infoHeader.data(), infoHeader.size());

  if (withMasks) {
    std::array<std::uint8_t, kMaskBytes> masks{};
    for (std::size_t i = 0; i < 3; ++i) writeU32(masks.data() + 4 * i, pixels.masks()[i]);
    stream.writeExact(masks.data(), masks.size());
  }
  if (!table.empty()) {
    std::vector<std::uint8_t> entries;
    entries.reserve(table.size() * 4);
    for (const RGBQUAD& entry : table) {
      entries.insert(entries.end(), {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, 0});
    }
    stream.writeExact(entries.data(), entries.size());
  }
  // Rows that share a pattern (never drawn on, or drawn alike) go out from one copy of it.
  std::size_t left = description.biSizeImage;
  pixels.forEachStorageBlock([&](const std::uint8_t* block, std::size_t size) {
    const std::size_t taken = std::min(size, left);
    if (taken > 0) stream.writeExact(block, taken);
    left -= taken;
  });
}

}  // namespace

TBitmap::TBitmap() : image_(std::make_shared<BitmapImage>()) {}

void TBitmap::LoadFromFile(const std::string& path) {
  FileStream file = FileStream::openRead(path);
  LoadFromStream(file);
}

namespace {

// The picture of the pixels that follow, in storage the headers describe.
std::shared_ptr<BitmapImage> decodeBitmapPixels(ReadStream& stream, const BmpConfig& config) {
  const BITMAPINFO& info = config.info;
  const BITMAPINFOHEADER& h = info.bmiHeader;
  auto next = std::make_shared<BitmapImage>();
  if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
    next->surface = fileStorage([&] { return CreateDIBSection(info); });
    // A biSizeImage beyond the storage only names bytes that no row has room for. Only the
    // rows the bytes reach are given storage of their own; the rest keep the zero that
    // new storage starts with, and share it.
    Surface& storage = *next->surface;
    const auto copied =
        static_cast<std::size_t>(std::min<std::uint64_t>(config.pixelBytes, storage.byteSize()));
    const std::size_t rows = (copied + storage.stride() - 1) / storage.stride();
    stream.readExact(storage.storageRows(0, rows), copied);
  } else {
    // Run-length data is only as long as the file holds, whatever the header claims.
    std::vector<std::uint8_t> encoded(static_cast<std::size_t>(config.pixelBytes));
    stream.readExact(encoded.data(), encoded.size());
    next->surface =
        fileStorage([&] { return CreateDIBitmap(info, encoded.data(), encoded.size()); });
  }

  if (!info.bmiColors.empty()) next->palette = CreatePalette(info.bmiColors);
  next->xPelsPerMeter = h.biXPelsPerMeter;
  next->yPelsPerMeter = h.biYPelsPerMeter;
  next->clrUsed = h.biClrUsed;
  next->clrImportant = h.biClrImportant;
  next->width = next->surface->width();
  next->height = next->surface->height();
  return next;
}

}  // namespace

void TBitmap::LoadFromStream(ReadStream& stream) {
  // An empty stream makes an empty bitmap; anything else is a file read whole or refused.
  if (stream.remaining() == 0) {
    image_ = std::make_shared<BitmapImage>();
    return;
  }
  const BmpConfig config = readBmpConfig(stream, limits::Limits::inForce());
  image_ = decodeBitmapPixels(stream, config);
}

void TBitmap::SaveToFile(const std::string& path) {
  AtomicFileWriter file(path);
  SaveToStream(file);
  file.commit();
}

void TBitmap::SaveToStream(WriteStream& stream) {
  const Surface* surface = image_->surface.get();
  if (!surface) return;

  if (!isDeviceLayout()) {
    BITMAPINFOHEADER description = surface->info().bmiHeader;
    description.biXPelsPerMeter = image_->xPelsPerMeter;
    description.biYPelsPerMeter = image_->yPelsPerMeter;
    description.biClrUsed = image_->clrUsed;
    description.biClrImportant = image_->clrImportant;
    writeBitmapFile(stream, description, *surface);
    return;
  }

  // Device storage at 32 bits already is the file's layout (bottom-up blue, green, red,
  // 255), so it is written as it stands; below that a DIB copy is made once and kept.
  const Surface* pixels = surface;
  if (surface->planes() * surface->bitsPerPixel() != 32) {
    if (!image_->dibCopy) image_->dibCopy = makeDibCopy(*surface);
    pixels = image_->dibCopy.get();
  }
  BITMAPINFOHEADER description;
  description.biWidth = pixels->width();
  description.biHeight = pixels->height();
  description.biBitCount = static_cast<std::uint16_t>(pixels->bitsPerPixel());
  description.biCompression = BI_RGB;
  description.biSizeImage = static_cast<std::uint32_t>(pixels->byteSize());
  writeBitmapFile(stream, description, *pixels);
}

int TBitmap::Width() const { return image_->width; }

int TBitmap::Height() const { return image_->height; }

void TBitmap::SetWidth(int width) {
  if (width == image_->width) return;
  resize(width, image_->height);
}

void TBitmap::SetHeight(int height) {
  if (height == image_->height) return;
  resize(image_->width, height);
}

void TBitmap::resize(int width, int height) {
  if (width < 0 || height < 0) failInvalid();
  auto next = std::make_shared<BitmapImage>();
  next->width = width;
  next->height = height;
  if (image_->palette) next->palette = image_->palette;
  next->xPelsPerMeter = image_->xPelsPerMeter;
  next->yPelsPerMeter = image_->yPelsPerMeter;
  next->clrUsed = image_->clrUsed;
  next->clrImportant = image_->clrImportant;

  if (width > 0 && height > 0) {
    const Surface* old = image_->surface.get();
    std::unique_ptr<Surface> made;
    if (old && old->kind() == SurfaceKind::Dib) {
      // A picture read from a file keeps its own layout at its new size.
      BITMAPINFO info = old->info();
      info.bmiHeader.biWidth = width;
      info.bmiHeader.biHeight = old->topDown() ? -height : height;
      info.bmiHeader.biSizeImage = 0;
      made = CreateDIBSection(info);
    } else {
      made = CreateCompatibleBitmap(width, height);
    }
    next->surface = whiteSurface(std::move(made));
    if (old) BitBlt(*next->surface, 0, 0, width, height, *old, 0, 0, SRCCOPY);
  }
  image_ = std::move(next);
}

bool TBitmap::isDeviceLayout() const {
  return image_->surface && image_->surface->kind() != SurfaceKind::Dib;
}

Surface* TBitmap::Canvas() {
  if (!image_->surface) return nullptr;
  if (image_.use_count() > 1) {
    auto own = std::make_shared<BitmapImage>();
    own->surface = image_->surface->clone();
    own->palette = image_->palette;
    own->xPelsPerMeter = image_->xPelsPerMeter;
    own->yPelsPerMeter = image_->yPelsPerMeter;
    own->clrUsed = image_->clrUsed;
    own->clrImportant = image_->clrImportant;
    own->width = image_->width;
    own->height = image_->height;
    image_ = std::move(own);
  }
  // Whatever is drawn next makes a kept DIB copy stale.
  image_->dibCopy.reset();
  return image_->surface.get();
}

std::unique_ptr<Surface> TBitmap::deviceCopy() const {
  const Surface* source = image_->surface.get();
  if (!source || isDeviceLayout()) return nullptr;

  const int width = source->width();
  const int height = source->height();
  const bool monochrome = source->planes() == 1 && source->bitsPerPixel() == 1;
  // The copy below covers every pixel, so the white a new picture starts with would never
  // show: it is not painted first.
  std::unique_ptr<Surface> copy =
      monochrome ? CreateBitmap(width, height) : CreateCompatibleBitmap(width, height);
  if (monochrome) {
    // The monochrome copy takes the source's two colours, so its indexes copy unchanged
    // and a picture of two colours other than black and white keeps them.
    std::vector<RGBQUAD> colors = copy->colorTable();
    const std::vector<RGBQUAD>& own = source->colorTable();
    std::copy_n(own.begin(), std::min(own.size(), colors.size()), colors.begin());
    copy->setColorTable(std::move(colors));
  }
  BitBlt(*copy, 0, 0, width, height, *source, 0, 0, SRCCOPY);
  return copy;
}

}  // namespace tarvello
