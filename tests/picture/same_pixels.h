#pragma once

#include <gtest/gtest.h>

#include "picture/bitmap.h"

namespace velmira::test {

// Same size and the same colour at every pixel.
inline ::testing::AssertionResult SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    return ::testing::AssertionFailure() << "sizes " << a.Width() << "x" << a.Height() << " and "
                                         << b.Width() << "x" << b.Height();
  }
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                             << a.Pixel(x, y) << " and " << b.Pixel(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velmira::test
