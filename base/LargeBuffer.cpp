#include "base/LargeBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvello {

namespace large {

namespace {

std::size_t mappedLength(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kMappedBytes) return ::operator new(std::max<std::size_t>(bytes, 1));
  // Whole huge pages, since a tail of small pages would cost a fault for each. The mapping
  // is one huge page longer than kept, so that a boundary lies inside it; what lies outside
  // the kept part goes back at once.
  const std::size_t kept = mappedLength(bytes);
  if (kept < bytes) throw std::bad_alloc();
  const std::size_t mapped = kept + kHugePageBytes;
  void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::uint8_t*>(base);
  const std::size_t lead =
      (kHugePageBytes - reinterpret_cast<std::uintptr_t>(start) % kHugePageBytes) % kHugePageBytes;
  if (lead > 0) ::munmap(start, lead);
  if (mapped - lead > kept) ::munmap(start + lead + kept, mapped - lead - kept);
  // Advice only: where the system has no huge page to give, small pages serve.
  ::madvise(start + lead, kept, MADV_HUGEPAGE);
  return start + lead;
}

void release(void* storage, std::size_t bytes) noexcept {
  if (!storage) return;
  if (bytes < kMappedBytes) {
    ::operator delete(storage);
  } else {
    ::munmap(storage, mappedLength(bytes));
  }
}

}  // namespace large

LargeBuffer::LargeBuffer(std::size_t size, Fill fill)
    : data_(static_cast<std::uint8_t*>(large::allocate(size))), size_(size) {
  // Mapped storage comes zeroed from the system.
  if (fill == Fill::Zero && size < large::kMappedBytes) std::memset(data_, 0, size);
}

LargeBuffer::~LargeBuffer() { large::release(data_, size_); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    large::release(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace tarvello
