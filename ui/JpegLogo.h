// The About box's logo: a JPEG stream held as stored, its header read when the box is
// made, the whole picture decoded by the JPEG codec the first time it is shown and kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvello {

// A decoded picture: three bytes (red, green, blue) per pixel, or one index per pixel into
// `colormap` when the colours were quantised. Rows top first, no padding.
struct JpegPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::array<std::uint8_t, 3>> colormap;

  // Whether the pixels are indexes into the colormap.
  bool indexed() const { return !colormap.empty(); }
};

// The largest number of colours a picture is quantised to for a palette display; the
// rest of a 256-entry palette belongs to the system.
inline constexpr int kLogoPaletteColours = 236;

class JpegLogo {
 public:
  // Keeps `stream` and reads its header, so a stream that is no picture fails when the
  // box is made rather than when it is shown, with EInvalidGraphic as the codec names it.
  explicit JpegLogo(std::vector<std::uint8_t> stream);

  // Whether the whole picture has been decoded yet.
  bool decoded() const { return picture_.has_value(); }

  // The whole picture at full scale, decoded on the first call and kept for every later
  // call: RGB, or at a display depth of 8 bits or less quantised to at most 236 colours.
  // Fails as the codec does.
  const JpegPicture& picture(int displayDepth);

 private:
  std::vector<std::uint8_t> stream_;
  std::optional<JpegPicture> picture_;
};

}  // namespace tarvello
