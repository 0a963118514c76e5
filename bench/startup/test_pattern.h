#pragma once

#include <QImage>

namespace velmira::bench {

// The 400 x 300 picture the minimal program shows: every pixel differs from
// its neighbours, so a half-drawn or shifted window cannot pass for it.
inline QImage TestPattern() {
  QImage pattern(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < pattern.height(); ++y) {
    for (int x = 0; x < pattern.width(); ++x) {
      pattern.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 299, (x * 7 + y * 13) & 255));
    }
  }
  return pattern;
}

}  // namespace velmira::bench
