#include "ui/JpegLogo.h"

// jpeglib.h needs the declarations of stdio.h before it.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cerrno>
#include <csetjmp>
#include <string>
#include <utility>

#include "base/Errors.h"
#include "base/Limits.h"

namespace tarvello {

namespace {

// The library's error manager with the place to jump back to on a failure. The library
// only sees the first member.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings about damaged data are not shown anywhere; the library goes on past them.
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

// Owns one decompressor and releases it on every path, a failure's included.
struct Decompressor {
  Decompressor() {
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.emit_message = ignoreMessage;
    errors.manager.output_message = ignoreOutput;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  [[noreturn]] void fail() const {
    throw EInvalidGraphic("JPEG error #" + std::to_string(errors.manager.msg_code));
  }

  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
};

// The two frames below are the only places the library is called from while it may fail.
// Nothing in them has a destructor, so the jump back into them skips no clean-up; they
// return false after a failure, whose code is then in the error manager.

bool openFrame(jpeg_decompress_struct* cinfo, JpegErrors* errors, const std::uint8_t* data,
               unsigned long size) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool decodeFrame(jpeg_decompress_struct* cinfo, JpegErrors* errors, bool quantize,
                 std::uint8_t* out, std::size_t rowBytes, std::size_t rows, std::uint8_t* colormap,
                 int* colours) {
  if (setjmp(errors->jump)) return false;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  cinfo->out_color_space = JCS_RGB;
  cinfo->do_fancy_upsampling = TRUE;
  cinfo->dct_method = JDCT_ISLOW;
  if (quantize) {
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = kLogoPaletteColours;
  }
  jpeg_start_decompress(cinfo);
  // The storage was made for the header's size at full scale; an output that would not
  // fit it is refused as too wide for this reader.
  if (static_cast<std::size_t>(cinfo->output_width) *
              static_cast<std::size_t>(cinfo->output_components) !=
          rowBytes ||
      cinfo->output_height != rows) {
    ERREXIT(cinfo, JERR_WIDTH_OVERFLOW);
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out + static_cast<std::size_t>(cinfo->output_scanline) * rowBytes;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  if (quantize) {
    *colours = cinfo->actual_number_of_colors;
    for (int i = 0; i < cinfo->actual_number_of_colors; ++i) {
      for (int c = 0; c < 3; ++c) colormap[i * 3 + c] = cinfo->colormap[c][i];
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

unsigned long streamSize(const std::vector<std::uint8_t>& stream) {
  return static_cast<unsigned long>(stream.size());
}

}  // namespace

JpegLogo::JpegLogo(std::vector<std::uint8_t> stream) : stream_(std::move(stream)) {
  Decompressor jpeg;
  if (!openFrame(&jpeg.cinfo, &jpeg.errors, stream_.data(), streamSize(stream_))) jpeg.fail();
}

const JpegPicture& JpegLogo::picture(int displayDepth) {
  if (picture_) return *picture_;
  Decompressor jpeg;
  if (!openFrame(&jpeg.cinfo, &jpeg.errors, stream_.data(), streamSize(stream_))) jpeg.fail();

  const bool quantize = displayDepth <= 8;
  const std::int64_t width = jpeg.cinfo.image_width;
  const std::int64_t height = jpeg.cinfo.image_height;
  const std::int64_t bytesPerPixel = quantize ? 1 : 3;
  if (!limits::storageAllowed(width, height, bytesPerPixel * 8)) throw EOutOfResources(ENOMEM);

  JpegPicture decoded;
  decoded.width = static_cast<int>(width);
  decoded.height = static_cast<int>(height);
  const auto rowBytes = static_cast<std::size_t>(width * bytesPerPixel);
  decoded.pixels.resize(rowBytes * static_cast<std::size_t>(height));
  std::vector<std::uint8_t> colormap(256 * 3);
  int colours = 0;
  if (!decodeFrame(&jpeg.cinfo, &jpeg.errors, quantize, decoded.pixels.data(), rowBytes,
                   static_cast<std::size_t>(height), colormap.data(), &colours)) {
    jpeg.fail();
  }
  for (int i = 0; i < colours; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    decoded.colormap.push_back({colormap[at], colormap[at + 1], colormap[at + 2]});
  }
  picture_ = std::move(decoded);
  return *picture_;
}

}  // namespace tarvello
