#include "window/displayed_image.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace velmira {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Every fresh page costs a fault on first touch, which for a photograph of a
// few megabytes takes longer than filling it (the built-in one's first
// showing at start-up most of all); in huge pages it costs one per 2 MiB.
QImage BlankImage(int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (bytes < kHugePage) return QImage(width, height, QImage::Format_RGB32);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* pixels = std::aligned_alloc(kHugePage, rounded);
  if (pixels == nullptr) throw std::bad_alloc();
  madvise(pixels, rounded, MADV_HUGEPAGE);  // only advice: may be refused
  return QImage(
      static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(stride),
      QImage::Format_RGB32, [](void* memory) { std::free(memory); }, pixels);
}

// 24-bit rows hold blue, green, red per pixel: read them straight, which is
// many times faster than decoding every pixel on its own.
void CopyTwentyFourBitRows(const Bitmap& picture, QImage& shown) {
  const std::uint8_t* rows = picture.StoredRows().data();
  const std::int64_t stride = picture.RowStride();
  const int width = picture.Width();
  const int height = picture.Height();
  const bool topDown = picture.Format().topDown;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = rows + (topDown ? y : height - 1 - y) * stride;
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < width; ++x, in += 3) line[x] = qRgb(in[2], in[1], in[0]);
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
  QImage shown = BlankImage(picture.Width(), picture.Height());
  if (picture.BitsPerPixel() == 24) {
    CopyTwentyFourBitRows(picture, shown);
  } else {
    CopyPixelByPixel(picture, shown);
  }
  return shown;
}

}  // namespace velmira
