// What the PNG reader and writer share of libpng: its structs owned for one stream, and
// error handling that reports by longjmp alone. Only formats/Png*.cpp include this.
#pragma once

#include <png.h>

namespace tarvello::pnglib {

// libpng's error callback must not return; it jumps back to the caller's setjmp, which
// turns the failure into the caller's own exception. Nothing is printed.
[[noreturn]] inline void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings change nothing the program does, so they are not shown.
inline void ignoreWarning(png_structp, png_const_charp) {}

enum class Direction { Read, Write };

// The png and info structs of one stream, read or written, freed when the object goes.
// Either pointer is null when libpng could not make it.
template <Direction kDirection>
class Structs {
 public:
  Structs()
      : png_(kDirection == Direction::Read ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                                                    failQuietly, ignoreWarning)
                                           : png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                                                     failQuietly, ignoreWarning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  ~Structs() {
    if constexpr (kDirection == Direction::Read) {
      png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    } else {
      png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
  }
  Structs(const Structs&) = delete;
  Structs& operator=(const Structs&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

}  // namespace tarvello::pnglib
