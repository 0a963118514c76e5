#include "window/displayed_image.h"

#include <cstdint>

namespace velmira {
namespace {

// 24-bit rows hold blue, green, red per pixel: read them straight, which is
// many times faster than decoding every pixel on its own.
void CopyTwentyFourBitRows(const Bitmap& picture, QImage& shown) {
  const std::uint8_t* rows = picture.StoredRows().data();
  const std::int64_t stride = picture.RowStride();
  const int height = picture.Height();
  for (int y = 0; y < height; ++y) {
    const int stored = picture.Format().topDown ? y : height - 1 - y;
    const std::uint8_t* in = rows + stored * stride;
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < picture.Width(); ++x, in += 3) line[x] = qRgb(in[2], in[1], in[0]);
  }
}

void CopyPixelByPixel(const Bitmap& picture, QImage& shown) {
  for (int y = 0; y < picture.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < picture.Width(); ++x) {
      const Channels c = SplitColor(picture.Pixel(x, y));
      line[x] = qRgb(c.red, c.green, c.blue);
    }
  }
}

}  // namespace

QImage DisplayedImage(const Bitmap& picture) {
  if (picture.IsEmpty()) return {};
  QImage shown(picture.Width(), picture.Height(), QImage::Format_RGB32);
  if (picture.BitsPerPixel() == 24) {
    CopyTwentyFourBitRows(picture, shown);
  } else {
    CopyPixelByPixel(picture, shown);
  }
  return shown;
}

}  // namespace velmira
