#include "picture/whole_picture_conversion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>

#include "colour/checked_arithmetic.h"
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

void FillTables(const ColourRule& rule, std::int32_t from, std::int32_t to, Tables& tables) {
  EstablishArithmeticSettings();  // each thread has its own x87 state
  for (std::int32_t v = from; v < to; ++v) {
    const ChannelOutcomes outcomes = rule.channels(v);
    for (int c = 0; c < 3; ++c) {
      tables.results[c][v] = outcomes.result[c];
      tables.failing[c][v] = outcomes.failed[c];
    }
  }
}

// The 256 values are independent and each costs a few exact Powers per
// channel, so they are shared out between two threads.
Tables BuildTables(const ColourRule& rule) {
  Tables tables;
  std::thread helper(FillTables, std::cref(rule), 0, 128, std::ref(tables));
  try {
    FillTables(rule, 128, 256, tables);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  for (const auto& channel : tables.failing)
    for (bool failing : channel) tables.anyFailing = tables.anyFailing || failing;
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
