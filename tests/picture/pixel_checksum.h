#pragma once

#include <cstdint>

#include "picture/bitmap.h"

namespace velmira::test {

// FNV-1a over the colour words of every pixel, rows from the top, each row
// from the left, 3 bytes a pixel (red, green, blue).
inline std::uint64_t PixelChecksum(const Bitmap& picture) {
  std::uint64_t hash = 14695981039346656037u;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const ColorWord word = picture.Pixel(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        hash = (hash ^ ((word >> shift) & 0xFFu)) * 1099511628211u;
      }
    }
  }
  return hash;
}

}  // namespace velmira::test
