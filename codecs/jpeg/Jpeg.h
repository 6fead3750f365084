// JPEG files decoded into red-green-blue-alpha pixels, turned upright as their EXIF
// orientation says.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "image/Rgba.h"

namespace tarvello {

inline constexpr const char* kJpegNotValid = "JPEG picture is not valid";
// CMYK without Adobe's marker has no agreed sense of ink: shown, it could come out as its
// own negative, so it is refused rather than guessed at.
inline constexpr const char* kJpegCmykUnmarked =
    "JPEG picture is in CMYK without an Adobe marker; its colours cannot be told";

// Progressive streams may hold any number of scans, each a full pass over the picture;
// more than this is no picture anyone drew, only a way to make a reader work.
inline constexpr int kJpegMaxScans = 1000;
std::string jpegTooManyScansText(int scans = kJpegMaxScans);

// "JPEG picture is larger than 16384 pixels on a side".
std::string jpegTooLargeText(std::int64_t side);

// Whether `file` opens with a JPEG start-of-image marker followed by another marker.
bool hasJpegSignature(std::span<const std::uint8_t> file);

// The EXIF orientation (1 to 8) of a JPEG's APP1 segment body ("Exif\0\0" and a TIFF
// structure), or 1 when it has none or the structure is damaged: a bad tag only costs the
// turn, never the picture.
int exifOrientation(std::span<const std::uint8_t> app1);

// The picture turned and mirrored upright from EXIF orientation `orientation` (1 to 8;
// other values leave it as it is).
RgbaImage orientedUpright(const RgbaImage& picture, int orientation);

// A JPEG file as opaque RGBA, upright: grey, YCbCr and RGB streams, and CMYK or YCCK
// written as Adobe's inverted inks. Sides are checked against caps.maxPngSourceSide (the
// cap of every raster source) and caps.maxPixels before any pixel storage is made. Fails
// with EInvalidGraphic: jpegTooLargeText(), Limits::overPixelLimitText(),
// kJpegCmykUnmarked, jpegTooManyScansText() or kJpegNotValid; with EOutOfResources when
// the storage cap refuses the pixels, or the coefficients a progressive stream keeps.
RgbaImage decodeJpeg(std::span<const std::uint8_t> file, const limits::Limits& caps);

// The sides a JPEG file's header gives, its picture left undecoded, so a stream that is no
// picture is known before its pixels are wanted. Fails with EInvalidGraphic kJpegNotValid.
struct JpegSize {
  int width = 0;
  int height = 0;
};
JpegSize readJpegSize(std::span<const std::uint8_t> file);

// A picture of at most `colours` colours (2 to 256) for a palette display: one index a
// pixel, rows top first, into `palette` (red, green, blue).
struct JpegPalettePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indexes;
  std::vector<std::array<std::uint8_t, 3>> palette;
};

// A grey, YCbCr or RGB JPEG file reduced to at most `colours` colours chosen for it and
// dithered, by the library's own two-pass quantiser, upright as decodeJpeg turns it. Fails
// as decodeJpeg does, and a CMYK or YCCK stream with EInvalidGraphic kJpegNotValid: inks
// have no palette of their own.
JpegPalettePicture decodeJpegPalette(std::span<const std::uint8_t> file, const limits::Limits& caps,
                                     int colours);

}  // namespace tarvello
