/*
 * Checks and decodes WebP files with libwebp. The signature test looks only at the RIFF and WEBP
 * tags, and readWebPSize reads the header's sides without decoding any pixels. decodeWebP checks,
 * in order, the header, animation, the side cap, the pixel cap and the storage cap, and only then
 * sizes its buffer and decodes into it.
 */
#include <webp/decode.h>

#include <cerrno>
#include <cstring>

#include "base/Errors.h"
#include "codecs/webp/WebP.h"

namespace tarvello {

std::string webpTooLargeText(std::int64_t side) {
  return "WebP picture is larger than " + std::to_string(side) + " pixels on a side";
}

bool hasWebPSignature(std::span<const std::uint8_t> file) {
  return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
         std::memcmp(file.data() + 8, "WEBP", 4) == 0;
}

std::optional<WebPSize> readWebPSize(std::span<const std::uint8_t> file) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  return WebPSize{features.width, features.height};
}

RgbaImage decodeWebP(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
    throw EInvalidGraphic(kWebPNotValid);
  }
  if (features.has_animation) throw EInvalidGraphic(kWebPAnimated);
  const std::int64_t width = features.width;
  const std::int64_t height = features.height;
  // The side check runs before the pixel check, so a picture with one oversize side reports the
  // side cap even when its pixel count would also fail.
  if (width > caps.maxPngSourceSide || height > caps.maxPngSourceSide) {
    throw EInvalidGraphic(webpTooLargeText(caps.maxPngSourceSide));
  }
  if (!caps.pixelsAllowed(width, height)) {
    throw EInvalidGraphic(caps.overPixelLimitText(width, height));
  }
  // A side of zero or less passes the two checks above and is reported here as storage refused.
  if (width <= 0 || height <= 0 || !caps.storageAllowed(width, height, 32)) {
    throw EOutOfResources(ENOMEM);
  }
  RgbaImage picture{static_cast<int>(width), static_cast<int>(height), {}};
  // Four bytes a pixel, multiplied in 64 bits from the checked sides; the stride passed below is
  // width * 4, so rows are packed and fill this buffer exactly.
  picture.rgba.resize(static_cast<std::size_t>(width * height * 4));
  // Decoded straight into our storage, so the library makes no second copy of the pixels.
  if (!WebPDecodeRGBAInto(file.data(), file.size(), picture.rgba.data(), picture.rgba.size(),
                          static_cast<int>(width * 4))) {
    throw EInvalidGraphic(kWebPNotValid);
  }
  return picture;
}

}  // namespace tarvello
