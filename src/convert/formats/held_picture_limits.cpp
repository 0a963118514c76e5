#include "convert/formats/held_picture_limits.h"

#include <atomic>
#include <limits>
#include <string>

#include "convert/convert_messages.h"
#include "convert/formats/format_failures.h"
#include "picture/bmp_layout.h"

namespace velmira {

namespace {

std::atomic<std::uint64_t> largestHeldBytes{static_cast<std::uint64_t>(kLargestPixelData)};

}  // namespace

std::uint64_t LargestHeldBytes() {
  return largestHeldBytes.load(std::memory_order_relaxed);
}

void SetLargestHeldBytes(std::uint64_t bytes) {
  largestHeldBytes.store(bytes, std::memory_order_relaxed);
}

std::uint64_t HeldBytes(std::uint64_t count, std::uint64_t size) {
  if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return count * size;
}

void RequireHeldInMemory(std::uint64_t bytes) {
  if (bytes > LargestHeldBytes()) throw EUnconvertiblePicture(convert_messages::kTooLargeForMemory);
}

void RequireWithinFormat(PictureFormat format, const RowPictureShape& shape, int largestSide) {
  if (shape.width <= largestSide && shape.height <= largestSide) return;
  const std::string side = std::to_string(largestSide);
  throw EUnconvertiblePicture(
      FillIn(convert_messages::kTooLargeForFormat, {NameOf(format), side, side}));
}

}  // namespace velmira
