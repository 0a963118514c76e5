#include "picture/whole_picture_conversion.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "colour/colour_word.h"
#include "colour/failure.h"

namespace velmira {
namespace {

using ChannelTables = std::array<std::array<std::uint8_t, 256>, 3>;
using FailingEntries = std::array<std::array<bool, 256>, 3>;

struct Tables {
  ChannelTables results{};
  FailingEntries failing{};
  bool anyFailing = false;
};

Tables BuildTables(const ColourRule& rule) {
  Tables tables;
  for (int c = 0; c < 3; ++c) {
    for (std::int32_t v = 0; v < 256; ++v) {
      try {
        tables.results[c][v] = static_cast<std::uint8_t>(rule.channel(c, v));
      } catch (const Failure&) {
        tables.failing[c][v] = true;
        tables.anyFailing = true;
      }
    }
  }
  return tables;
}

// Raises what the pixel's own evaluation raises; the tables said it fails.
[[noreturn]] void RaisePixelFailure(const Bitmap& picture, std::int64_t index,
                                    const ColourRule& rule) {
  const int x = static_cast<int>(index / picture.Height());
  const int y = static_cast<int>(index % picture.Height());
  rule.colour(SplitColor(picture.Pixel(x, y)));
  throw std::logic_error("a pixel that its channel tables fail converted without failure");
}

}  // namespace

void ConvertWholePicture(Bitmap& picture, const ColourRule& rule, std::int64_t& converted) {
  converted = 0;
  if (picture.Width() == 0 || picture.Height() == 0) return;
  const Tables tables = BuildTables(rule);
  if (tables.anyFailing) {
    const std::int64_t firstFailing = picture.FirstPixelMatching(tables.failing);
    if (firstFailing >= 0) {
      picture.ApplyChannelTables(tables.results, firstFailing);
      converted = firstFailing;
      RaisePixelFailure(picture, firstFailing, rule);
    }
  }
  const std::int64_t all = static_cast<std::int64_t>(picture.Width()) * picture.Height();
  picture.ApplyChannelTables(tables.results, all);
  converted = all;
}

}  // namespace velmira
