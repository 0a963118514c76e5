#include "window/displayed_image.h"

namespace velmira {

QImage DisplayedImage(const Bitmap& picture) {
  if (picture.IsEmpty()) return {};
  QImage shown(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < picture.Width(); ++x) {
      const Channels c = SplitColor(picture.Pixel(x, y));
      line[x] = qRgb(c.red, c.green, c.blue);
    }
  }
  return shown;
}

}  // namespace velmira
