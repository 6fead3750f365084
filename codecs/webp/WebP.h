// WebP files decoded into red-green-blue-alpha pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/Limits.h"
#include "image/Rgba.h"

namespace tarvello {

inline constexpr const char* kWebPNotValid = "WebP picture is not valid";
inline constexpr const char* kWebPAnimated = "WebP animation is not read; only still pictures are";

// "WebP picture is larger than 16384 pixels on a side".
std::string webpTooLargeText(std::int64_t side);

// Whether `file` is a RIFF container of form WEBP.
bool hasWebPSignature(std::span<const std::uint8_t> file);

// The sides a WebP file's header gives, its picture left undecoded; nothing when the file
// is not a WebP picture.
struct WebPSize {
  int width = 0;
  int height = 0;
};
std::optional<WebPSize> readWebPSize(std::span<const std::uint8_t> file);

// A still WebP file, lossy or lossless, as RGBA with its alpha kept. Its sides are checked
// against caps.maxPngSourceSide (the cap of every raster source) and caps.maxPixels before
// any pixel storage is made. Fails with EInvalidGraphic: webpTooLargeText(),
// Limits::overPixelLimitText(), kWebPAnimated or kWebPNotValid; with EOutOfResources when
// the storage cap refuses the pixels.
RgbaImage decodeWebP(std::span<const std::uint8_t> file, const limits::Limits& caps);

}  // namespace tarvello
