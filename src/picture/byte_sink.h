#pragma once

#include <cstdint>
#include <span>

namespace velmira {

// Where bytes go: a file being written, or a buffer in memory.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all the bytes, or throws.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace velmira
