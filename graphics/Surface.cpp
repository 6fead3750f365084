#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/Gdi.h"
#include "base/Limits.h"

namespace tarvello {

namespace {

// Pictures of a huge page or more take their memory straight from the system, starting on
// a huge page's boundary and in huge pages where it gives them: a 1024 x 1024 picture then
// costs a few page faults instead of a thousand, a 4096 x 4096 one a few dozen instead of
// tens of thousands, and pages never written still cost nothing.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mappedSize(std::size_t count) { return count >= kHugePage ? count : 0; }

std::uint8_t* zeroedBytes(std::size_t count) {
  if (mappedSize(count) != 0) {
    // Mapped a huge page longer than asked, then trimmed to a huge page's boundary at the
    // start; what is left over at either end goes back at once.
    const std::size_t mapped = count + kHugePage;
    void* base =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(base);
    const std::size_t lead =
        (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t kept = (count + page - 1) / page * page;
    if (lead > 0) ::munmap(start, lead);
    if (mapped - lead > kept) ::munmap(start + lead + kept, mapped - lead - kept);
    ::madvise(start + lead, kept, MADV_HUGEPAGE);
    return start + lead;
  }
  auto* bytes = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(count, 1), 1));
  if (!bytes) throw std::bad_alloc();
  return bytes;
}

}  // namespace

Surface::Surface(SurfaceKind kind, const BITMAPINFO& info)
    : kind_(kind),
      width_(info.bmiHeader.biWidth),
      height_(info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight),
      bitsPerPixel_(info.bmiHeader.biBitCount),
      topDown_(info.bmiHeader.biHeight < 0),
      compression_(info.bmiHeader.biCompression),
      masks_(info.bmiMasks),
      colors_(info.bmiColors),
      stride_(static_cast<std::size_t>(limits::rowStride(width_, bitsPerPixel_))),
      byteSize_(stride_ * static_cast<std::size_t>(height_)),
      pixels_(zeroedBytes(byteSize_), FreeDeleter{mappedSize(byteSize_)}) {}

Surface::Surface(const Surface& other)
    : kind_(other.kind_),
      width_(other.width_),
      height_(other.height_),
      bitsPerPixel_(other.bitsPerPixel_),
      topDown_(other.topDown_),
      compression_(other.compression_),
      masks_(other.masks_),
      colors_(other.colors_),
      stride_(other.stride_),
      byteSize_(other.byteSize_),
      pixels_(zeroedBytes(byteSize_), FreeDeleter{mappedSize(byteSize_)}) {
  if (byteSize_ > 0) std::memcpy(pixels_.get(), other.pixels_.get(), byteSize_);
}

void Surface::FreeDeleter::operator()(std::uint8_t* bytes) const noexcept {
  if (mappedBytes != 0) {
    ::munmap(bytes, mappedBytes);
  } else {
    std::free(bytes);
  }
}

std::uint8_t* Surface::scanLine(int y) {
  int row = topDown_ ? y : height_ - 1 - y;
  return pixels_.get() + static_cast<std::size_t>(row) * stride_;
}

const std::uint8_t* Surface::scanLine(int y) const {
  int row = topDown_ ? y : height_ - 1 - y;
  return pixels_.get() + static_cast<std::size_t>(row) * stride_;
}

BITMAPINFO Surface::info() const {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = topDown_ ? -height_ : height_;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bitsPerPixel_);
  info.bmiHeader.biCompression = compression_;
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(byteSize_);
  info.bmiMasks = masks_;
  info.bmiColors = colors_;
  return info;
}

}  // namespace tarvello
