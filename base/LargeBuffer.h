// Working storage for large pictures and tables, taken so that touching it costs few page
// faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace tarvello {

namespace large {

// From this many bytes on, storage is mapped straight from the system on a huge page's
// boundary, rounded up to whole huge pages and advised to be backed by them. The first
// touch of a 4 KiB page costs the system several microseconds, of a huge page not much
// more than clearing it: from a quarter of a megabyte on, one huge page costs less than
// the small pages it replaces, and pages never touched cost nothing either way.
inline constexpr std::size_t kMappedBytes = std::size_t{256} << 10;
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `bytes` of storage: mapped (and then zero) from kMappedBytes on, else from the heap and
// uninitialised. Throws std::bad_alloc when the memory cannot be had.
void* allocate(std::size_t bytes);
// Gives back what allocate(bytes) returned, with the same `bytes`.
void release(void* storage, std::size_t bytes) noexcept;

}  // namespace large

// An allocator for containers that may grow large (a table over the colour space, a map of
// a picture's colours), taking their storage as large::allocate does.
template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(large::allocate(count * sizeof(T)));
  }
  void deallocate(T* storage, std::size_t count) noexcept {
    large::release(storage, count * sizeof(T));
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

// A buffer of `size` bytes taken as large::allocate does, zero-filled when asked or left as
// it comes when every byte is written before it is read.
class LargeBuffer {
 public:
  enum class Fill { Zero, Uninitialised };

  LargeBuffer() = default;
  LargeBuffer(std::size_t size, Fill fill);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tarvello
