#include "picture/pixel_rows.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmira {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Below this, the C library keeps freed buffers and hands them out again
// without new pages (its mapping threshold adapts up to 32 MiB); above it,
// every buffer is a fresh mapping, best made of huge pages.
constexpr std::size_t kFreshMappingSize = std::size_t{32} << 20;

}  // namespace

void* AllocatePixelBuffer(std::size_t bytes) {
  void* buffer = nullptr;
  if (bytes >= kFreshMappingSize) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    buffer = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (buffer != nullptr) madvise(buffer, rounded, MADV_HUGEPAGE);  // only advice: may be refused
#endif
  } else {
    buffer = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (buffer == nullptr) throw std::bad_alloc();
  return buffer;
}

void FreePixelBuffer(void* buffer) noexcept {
  std::free(buffer);
}

}  // namespace velmira
