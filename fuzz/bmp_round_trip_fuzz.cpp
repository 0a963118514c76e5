// Reads any bytes as a BMP file; whatever loads must write, read back to the
// same pixels, and give the same result converted in bulk as pixel by pixel.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "colour/failure.h"
#include "picture/bitmap.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"

namespace {

using velmira::Bitmap;

// Small enough that a claimed huge picture costs little time.
constexpr std::int64_t kFuzzPixelData = std::int64_t{1} << 20;
// Pixel-by-pixel comparisons are made on pictures up to this size.
constexpr std::int64_t kComparedPixels = std::int64_t{1} << 12;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireSamePixels(const Bitmap& a, const Bitmap& b) {
  Require(a.Width() == b.Width() && a.Height() == b.Height());
  for (int x = 0; x < a.Width(); ++x) {
    for (int y = 0; y < a.Height(); ++y) Require(a.Pixel(x, y) == b.Pixel(x, y));
  }
}

// Tables and a count taken from the input's last bytes, so the fuzzer steers them.
struct Conversion {
  std::array<std::array<std::uint8_t, 256>, 3> tables{};
  std::array<std::array<bool, 256>, 3> failing{};
  std::int64_t count = 0;
};

Conversion ConversionFrom(std::span<const std::uint8_t> bytes, std::int64_t pixels) {
  std::uint32_t seed = 2166136261u;
  for (std::size_t i = bytes.size() > 8 ? bytes.size() - 8 : 0; i < bytes.size(); ++i) {
    seed = (seed ^ bytes[i]) * 16777619u;
  }
  Conversion conversion;
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t v = 0; v < 256; ++v) {
      seed = seed * 1103515245u + 12345u;
      conversion.tables[c][v] = static_cast<std::uint8_t>(seed >> 16);
      conversion.failing[c][v] = (seed >> 8) % 97 == 0;
    }
  }
  conversion.count = static_cast<std::int64_t>(seed % static_cast<std::uint32_t>(pixels + 2));
  return conversion;
}

void ConvertOneByOne(Bitmap& picture, const Conversion& conversion) {
  std::int64_t done = 0;
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      if (done++ >= conversion.count) return;
      const velmira::Channels c = velmira::SplitColor(picture.Pixel(x, y));
      picture.SetPixel(x, y,
                       velmira::PackColor(conversion.tables[0][static_cast<std::size_t>(c.red)],
                                          conversion.tables[1][static_cast<std::size_t>(c.green)],
                                          conversion.tables[2][static_cast<std::size_t>(c.blue)]));
    }
  }
}

std::int64_t FirstMatchOneByOne(const Bitmap& picture, const Conversion& conversion) {
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      const velmira::Channels c = velmira::SplitColor(picture.Pixel(x, y));
      if (conversion.failing[0][static_cast<std::size_t>(c.red)] ||
          conversion.failing[1][static_cast<std::size_t>(c.green)] ||
          conversion.failing[2][static_cast<std::size_t>(c.blue)]) {
        return std::int64_t{x} * picture.Height() + y;
      }
    }
  }
  return -1;
}

Bitmap ReadBack(const Bitmap& picture) {
  const std::vector<std::uint8_t> bytes = velmira::EncodeBmp(picture);
  return velmira::ReadBmp(bytes, kFuzzPixelData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Bitmap picture;
  try {
    picture = velmira::ReadBmp(input, kFuzzPixelData);
  } catch (const velmira::Failure&) {
    return 0;
  }
  const Bitmap again = ReadBack(picture);
  const std::int64_t pixels = std::int64_t{picture.Width()} * picture.Height();
  if (pixels > kComparedPixels) return 0;
  RequireSamePixels(picture, again);

  const Conversion conversion = ConversionFrom(input, pixels);
  Require(picture.FirstPixelMatching(conversion.failing) ==
          FirstMatchOneByOne(picture, conversion));
  Bitmap bulk = picture;
  bulk.ApplyChannelTables(conversion.tables, conversion.count);
  Bitmap single = picture;
  ConvertOneByOne(single, conversion);
  const auto bulkRows = bulk.StoredRows();
  const auto singleRows = single.StoredRows();
  Require(std::equal(bulkRows.begin(), bulkRows.end(), singleRows.begin(), singleRows.end()));
  RequireSamePixels(bulk, ReadBack(bulk));
  return 0;
}
