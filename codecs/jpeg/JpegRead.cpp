#include "codecs/jpeg/Jpeg.h"

// jpeglib.h needs the declarations of stdio.h before it.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "base/Errors.h"

namespace tarvello {

namespace {

constexpr int kApp1 = JPEG_APP0 + 1;
constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTiffShort = 3;

// The library's error manager, the place to jump back to on a failure, and why the
// failure came: the library only sees the first member.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool tooManyScans = false;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Damaged data only draws warnings, and the library goes on past them with grey blocks,
// as viewers do: a picture cut short is still a picture.
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

// Called by the library between steps of reading; a stream past the scan cap stops here.
void countScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > kJpegMaxScans) {
    reinterpret_cast<JpegErrors*>(common->err)->tooManyScans = true;
    jumpBack(common);
  }
}

// Owns one decompressor and releases it on every path, a failure's included.
struct Decompressor {
  Decompressor() {
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.emit_message = ignoreMessage;
    errors.manager.output_message = ignoreOutput;
    progress.progress_monitor = countScans;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  [[noreturn]] void fail() const {
    if (errors.tooManyScans) throw EInvalidGraphic(jpegTooManyScansText());
    if (errors.manager.msg_code == JERR_NO_BACKING_STORE) throw EOutOfResources(ENOMEM);
    throw EInvalidGraphic(kJpegNotValid);
  }

  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
};

// The two frames below are the only places the library is called from while it may fail.
// Nothing in them has a destructor, so the jump back skips no clean-up; they return false
// after a failure.

bool openStream(Decompressor* jpeg, const std::uint8_t* data, unsigned long size, long memoryCap) {
  if (setjmp(jpeg->errors.jump)) return false;
  jpeg_create_decompress(&jpeg->cinfo);
  // A progressive stream keeps every coefficient of the picture while its scans come in,
  // two bytes a sample beside the pixels; past the cap the library stops with "no
  // backing store" rather than asking the system for more.
  jpeg->cinfo.mem->max_memory_to_use = memoryCap;
  jpeg->cinfo.progress = &jpeg->progress;
  jpeg_mem_src(&jpeg->cinfo, data, size);
  jpeg_save_markers(&jpeg->cinfo, kApp1, 0xFFFF);
  jpeg_read_header(&jpeg->cinfo, TRUE);
  return true;
}

// Decodes every row into `out`, `channels` bytes a pixel as the output colour space set.
// A palette the library chose is copied into `palette` (red, green, blue, 256 at most) and
// counted in `colours` before finishing, which frees it.
bool decodeRows(Decompressor* jpeg, std::uint8_t* out, std::size_t stride,
                std::uint8_t* palette = nullptr, int* colours = nullptr) {
  if (setjmp(jpeg->errors.jump)) return false;
  jpeg_decompress_struct* cinfo = &jpeg->cinfo;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out + std::size_t{cinfo->output_scanline} * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  if (palette && cinfo->quantize_colors) {
    *colours = cinfo->actual_number_of_colors;
    for (int i = 0; i < *colours; ++i) {
      for (int c = 0; c < 3; ++c) palette[i * 3 + c] = cinfo->colormap[c][i];
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// A TIFF structure's numbers, in the byte order its header names.
struct TiffReader {
  std::span<const std::uint8_t> bytes;
  bool bigEndian = false;

  bool has(std::size_t at, std::size_t count) const {
    return at <= bytes.size() && count <= bytes.size() - at;
  }
  std::uint16_t u16(std::size_t at) const {
    return bigEndian ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1])
                     : static_cast<std::uint16_t>(bytes[at + 1] << 8 | bytes[at]);
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t high = u16(bigEndian ? at : at + 2);
    const std::uint32_t low = u16(bigEndian ? at + 2 : at);
    return high << 16 | low;
  }
};

void convertAdobeCmyk(const std::vector<std::uint8_t>& cmyk, RgbaImage& out) {
  // Adobe's writers store each ink inverted (255 is no ink), so the light left after an
  // ink and black is their product.
  const std::size_t pixels = cmyk.size() / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned k = cmyk[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      out.rgba[i * 4 + c] = static_cast<std::uint8_t>((cmyk[i * 4 + c] * k + 127) / 255);
    }
    out.rgba[i * 4 + 3] = 255;
  }
}

// The header's sides against the caps, before any pixel storage is made for them.
void checkSides(const jpeg_decompress_struct& cinfo, const limits::Limits& caps) {
  const std::int64_t width = cinfo.image_width;
  const std::int64_t height = cinfo.image_height;
  if (width > caps.maxPngSourceSide || height > caps.maxPngSourceSide) {
    throw EInvalidGraphic(jpegTooLargeText(caps.maxPngSourceSide));
  }
  if (!caps.pixelsAllowed(width, height)) {
    throw EInvalidGraphic(caps.overPixelLimitText(width, height));
  }
  if (width <= 0 || height <= 0 || !caps.storageAllowed(width, height, 32)) {
    throw EOutOfResources(ENOMEM);
  }
}

// The turn the first APP1 segment that names one asks for; 1 when none does.
int orientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
    if (marker->marker == kApp1) {
      const int orientation = exifOrientation({marker->data, marker->data_length});
      if (orientation != 1) return orientation;
    }
  }
  return 1;
}

// Asks the library for at most `colours` colours of its own choosing; the chosen table is
// read back once the rows are out.
void askForPalette(jpeg_decompress_struct& cinfo, int colours) {
  cinfo.out_color_space = JCS_RGB;
  cinfo.quantize_colors = TRUE;
  cinfo.desired_number_of_colors = colours;
}

}  // namespace

std::string jpegTooManyScansText(int scans) {
  return "JPEG picture has more than " + std::to_string(scans) + " scans";
}

std::string jpegTooLargeText(std::int64_t side) {
  return "JPEG picture is larger than " + std::to_string(side) + " pixels on a side";
}

bool hasJpegSignature(std::span<const std::uint8_t> file) {
  return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

int exifOrientation(std::span<const std::uint8_t> app1) {
  if (app1.size() < sizeof kExifHeader || std::memcmp(app1.data(), kExifHeader, 6) != 0) return 1;
  TiffReader tiff{app1.subspan(sizeof kExifHeader)};
  if (!tiff.has(0, 8)) return 1;
  if (tiff.bytes[0] == 'M' && tiff.bytes[1] == 'M') {
    tiff.bigEndian = true;
  } else if (!(tiff.bytes[0] == 'I' && tiff.bytes[1] == 'I')) {
    return 1;
  }
  if (tiff.u16(2) != 42) return 1;
  const std::size_t directory = tiff.u32(4);
  if (!tiff.has(directory, 2)) return 1;
  const std::size_t count = tiff.u16(directory);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = directory + 2 + i * 12;
    if (!tiff.has(entry, 12)) return 1;
    if (tiff.u16(entry) != kOrientationTag) continue;
    // One SHORT, held in the first two bytes of the entry's value field.
    if (tiff.u16(entry + 2) != kTiffShort || tiff.u32(entry + 4) != 1) return 1;
    const int value = tiff.u16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

RgbaImage orientedUpright(const RgbaImage& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const int w = picture.width;
  const int h = picture.height;
  // Orientations 5 to 8 hold the picture on its side: its rows become columns.
  const bool onSide = orientation >= 5;
  RgbaImage out{onSide ? h : w, onSide ? w : h, {}};
  out.rgba.resize(picture.rgba.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;  // mirrored left to right
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;  // turned half round
        case 4:
          sy = h - 1 - y;
          break;  // mirrored top to bottom
        case 5:
          sx = y;
          sy = x;
          break;  // mirrored about the main diagonal
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;  // to be turned a quarter clockwise
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;  // mirrored about the other diagonal
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;  // to be turned a quarter anticlockwise
        default:
          break;
      }
      std::memcpy(out.rgba.data() + (static_cast<std::size_t>(y) * out.width + x) * 4,
                  picture.rgba.data() + (static_cast<std::size_t>(sy) * w + sx) * 4, 4);
    }
  }
  return out;
}

namespace {

// Opens the stream with libjpeg's memory held to the storage cap and weighs its sides
// against the caps before any pixel storage is made.
void openWithinCaps(Decompressor& jpeg, std::span<const std::uint8_t> file,
                    const limits::Limits& caps) {
  if (!openStream(&jpeg, file.data(), static_cast<unsigned long>(file.size()),
                  static_cast<long>(caps.maxStorageBytes))) {
    jpeg.fail();
  }
  checkSides(jpeg.cinfo, caps);
}

}  // namespace

RgbaImage decodeJpeg(std::span<const std::uint8_t> file, const limits::Limits& caps) {
  Decompressor jpeg;
  openWithinCaps(jpeg, file, caps);
  jpeg_decompress_struct& cinfo = jpeg.cinfo;
  const std::int64_t width = cinfo.image_width;
  const std::int64_t height = cinfo.image_height;
  const int orientation = orientationOf(cinfo);

  RgbaImage picture{static_cast<int>(width), static_cast<int>(height), {}};
  picture.rgba.resize(static_cast<std::size_t>(width * height * 4));
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (cmyk) {
    if (!cinfo.saw_Adobe_marker) throw EInvalidGraphic(kJpegCmykUnmarked);
    cinfo.out_color_space = JCS_CMYK;
    std::vector<std::uint8_t> inks(picture.rgba.size());
    if (!decodeRows(&jpeg, inks.data(), static_cast<std::size_t>(width) * 4)) jpeg.fail();
    convertAdobeCmyk(inks, picture);
  } else {
    // Grey and RGB streams come out as RGB too, with an opaque fourth byte.
    cinfo.out_color_space = JCS_EXT_RGBA;
    if (!decodeRows(&jpeg, picture.rgba.data(), static_cast<std::size_t>(width) * 4)) jpeg.fail();
  }
  // Upright already: handed back as it is, not copied.
  if (orientation == 1) return picture;
  return orientedUpright(picture, orientation);
}

JpegSize readJpegSize(std::span<const std::uint8_t> file) {
  Decompressor jpeg;
  if (!openStream(&jpeg, file.data(), static_cast<unsigned long>(file.size()),
                  static_cast<long>(limits::kMaxStorageBytes))) {
    throw EInvalidGraphic(kJpegNotValid);
  }
  return JpegSize{static_cast<int>(jpeg.cinfo.image_width),
                  static_cast<int>(jpeg.cinfo.image_height)};
}

JpegPalettePicture decodeJpegPalette(std::span<const std::uint8_t> file, const limits::Limits& caps,
                                     int colours) {
  Decompressor jpeg;
  openWithinCaps(jpeg, file, caps);
  jpeg_decompress_struct& cinfo = jpeg.cinfo;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    throw EInvalidGraphic(kJpegNotValid);
  }
  const int width = static_cast<int>(cinfo.image_width);
  const int height = static_cast<int>(cinfo.image_height);
  // Read now: the saved segments go with the rest of the picture's storage when it ends.
  const int orientation = orientationOf(cinfo);
  askForPalette(cinfo, colours);
  std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> palette(256 * 3);
  int chosen = 0;
  if (!decodeRows(&jpeg, indexes.data(), static_cast<std::size_t>(width), palette.data(),
                  &chosen)) {
    jpeg.fail();
  }

  JpegPalettePicture picture;
  for (int i = 0; i < chosen; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    picture.palette.push_back({palette[at], palette[at + 1], palette[at + 2]});
  }
  picture.width = width;
  picture.height = height;
  if (orientation == 1) {
    picture.indexes = std::move(indexes);
    return picture;
  }
  // The indexes are turned as the colours would be, carried in the red bytes.
  RgbaImage carried{width, height, std::vector<std::uint8_t>(indexes.size() * 4)};
  for (std::size_t i = 0; i < indexes.size(); ++i) carried.rgba[i * 4] = indexes[i];
  const RgbaImage upright = orientedUpright(carried, orientation);
  picture.width = upright.width;
  picture.height = upright.height;
  picture.indexes.resize(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) picture.indexes[i] = upright.rgba[i * 4];
  return picture;
}

}  // namespace tarvello
