#include "pixel_array.h"

#include <cstring>
#include <thread>

#include "picture/byte_lookup.h"

namespace velmira {
namespace {

// Below this many pixels a second thread costs more than it saves.
constexpr std::ptrdiff_t kPixelsWorthAThread = std::ptrdiff_t{1} << 16;

template <class F>
void ForRowHalves(const PixelArray& pixels, F f) {
  if (pixels.height * pixels.width < kPixelsWorthAThread || pixels.height < 2 ||
      std::thread::hardware_concurrency() < 2) {
    f(0, pixels.height);
    return;
  }
  const std::ptrdiff_t middle = pixels.height / 2;
  std::jthread helper(f, 0, middle);
  f(middle, pixels.height);
}

const std::uint8_t* Row(const PixelArray& pixels, std::ptrdiff_t y) {
  return pixels.data + y * pixels.rowStride;
}

bool PixelsPacked(const PixelArray& pixels) {
  return pixels.channelStride == 1 && pixels.pixelStride == pixels.channels;
}

// Row y into `out` as packed pixels.
void CopyRow(const PixelArray& pixels, std::ptrdiff_t y, std::uint8_t* out) {
  const std::uint8_t* from = Row(pixels, y);
  if (PixelsPacked(pixels)) {
    std::memcpy(out, from, static_cast<std::size_t>(pixels.width * pixels.channels));
    return;
  }
  for (std::ptrdiff_t x = 0; x < pixels.width; ++x, from += pixels.pixelStride) {
    for (int c = 0; c < pixels.channels; ++c) *out++ = from[c * pixels.channelStride];
  }
}

// A 16-bit channel `offset` bytes on from p, wherever the array puts it.
std::uint16_t Sample16(const std::uint8_t* p, std::ptrdiff_t offset) {
  std::uint16_t sample;
  std::memcpy(&sample, p + offset, sizeof sample);
  return sample;
}

}  // namespace

std::optional<PixelPlace> FirstFailingPixelOf(const PixelArray& pixels,
                                              const ChannelFailures& failing) {
  const auto& [red, green, blue] = failing;
  std::optional<PixelPlace> first;
  // A later row can only come first with a smaller column.
  std::ptrdiff_t limit = pixels.width;
  for (std::ptrdiff_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* p = Row(pixels, y);
    for (std::ptrdiff_t x = 0; x < limit; ++x, p += pixels.pixelStride) {
      if (red[p[0]] || green[p[pixels.channelStride]] || blue[p[2 * pixels.channelStride]]) {
        first = PixelPlace{x, y};
        limit = x;
        break;
      }
    }
  }
  return first;
}

void ConvertPixelArray(const PixelArray& pixels, const ChannelTables& tables, std::uint8_t* out) {
  // The byte lookup takes pixels stored blue first; these hold red first.
  const ChannelTables redFirst = {tables[2], tables[1], tables[0]};
  const auto rowBytes = static_cast<std::size_t>(pixels.width * pixels.channels);
  const ChannelByteMapper mapper(
      redFirst, pixels.channels,
      static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
  ForRowHalves(pixels, [&](std::ptrdiff_t first, std::ptrdiff_t end) {
    for (std::ptrdiff_t y = first; y < end; ++y) {
      // Each row is mapped while its copy is still in cache.
      std::uint8_t* row = out + static_cast<std::size_t>(y) * rowBytes;
      CopyRow(pixels, y, row);
      mapper.Map(row, static_cast<std::size_t>(pixels.width));
    }
  });
}

std::optional<PixelPlace> FirstFailingPixelOf16(const PixelArray& pixels,
                                                const ConversionTables16& tables) {
  const auto& [red, green, blue] = tables.failing;
  const std::ptrdiff_t c = pixels.channelStride;
  std::optional<PixelPlace> first;
  std::ptrdiff_t limit = pixels.width;
  for (std::ptrdiff_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* p = Row(pixels, y);
    for (std::ptrdiff_t x = 0; x < limit; ++x, p += pixels.pixelStride) {
      if (red[Sample16(p, 0)] || green[Sample16(p, c)] || blue[Sample16(p, 2 * c)]) {
        first = PixelPlace{x, y};
        limit = x;
        break;
      }
    }
  }
  return first;
}

void ConvertPixelArray16(const PixelArray& pixels, const ConversionTables16& tables,
                         std::uint16_t* out) {
  const auto rowSamples = static_cast<std::size_t>(pixels.width * pixels.channels);
  const std::ptrdiff_t c = pixels.channelStride;
  ForRowHalves(pixels, [&](std::ptrdiff_t first, std::ptrdiff_t end) {
    for (std::ptrdiff_t y = first; y < end; ++y) {
      std::uint16_t* q = out + static_cast<std::size_t>(y) * rowSamples;
      const std::uint8_t* p = Row(pixels, y);
      for (std::ptrdiff_t x = 0; x < pixels.width; ++x, p += pixels.pixelStride) {
        for (int k = 0; k < 3; ++k) *q++ = tables.results[k][Sample16(p, k * c)];
        if (pixels.channels == 4) *q++ = Sample16(p, 3 * c);
      }
    }
  });
}

Channels PixelChannels16(const PixelArray& pixels, PixelPlace place) {
  const std::uint8_t* p = Row(pixels, place.y) + place.x * pixels.pixelStride;
  const std::ptrdiff_t c = pixels.channelStride;
  return {Sample16(p, 0), Sample16(p, c), Sample16(p, 2 * c)};
}

}  // namespace velmira
