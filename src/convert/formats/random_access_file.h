#pragma once

#include <cstdint>

namespace velmira {

// A regular file that can be read anywhere: its descriptor, and the offset
// at which the picture file begins in it.
struct RandomAccessFile {
  int fd = -1;
  std::uint64_t start = 0;
};

}  // namespace velmira
