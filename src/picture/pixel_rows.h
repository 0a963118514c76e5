#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace velmira {

// Where large pixel buffers come from. Touching a fresh buffer page by page
// costs far more than copying it (a large photograph is tens of thousands of
// pages), so the largest buffers, which are always fresh mappings, are
// aligned for, and advised to use, huge pages. Elements are left uninitialised on resize: pixel
// rows are always written before they are read.
void* AllocatePixelBuffer(std::size_t bytes);
void FreePixelBuffer(void* buffer) noexcept;

template <class T>
struct PixelBufferAllocator {
  using value_type = T;
  PixelBufferAllocator() = default;
  template <class U>
  PixelBufferAllocator(const PixelBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelBuffer(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { FreePixelBuffer(p); }

  // Default-initialises instead of zeroing, so sizing a buffer does not
  // write it once before the pixels are written.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  friend bool operator==(const PixelBufferAllocator&, const PixelBufferAllocator&) = default;
};

// The stored rows of a picture.
using PixelRows = std::vector<std::uint8_t, PixelBufferAllocator<std::uint8_t>>;

}  // namespace velmira
