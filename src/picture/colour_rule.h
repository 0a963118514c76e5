#pragma once

#include <cstdint>
#include <functional>

#include "colour/colour_word.h"
#include "colour/display_model.h"
#include "colour/filter_settings.h"
#include "colour/measured_model.h"

namespace velmira {

// One command's per-colour conversion, with its settings fixed. Each channel's
// result depends only on that channel's value, so a whole picture needs each
// channel evaluated once per distinct value; the per-colour form is what a
// pixel runs, and decides which failure a failing pixel raises first.
struct ColourRule {
  // Result for channel 0 (red), 1 (green) or 2 (blue) of value v; throws if
  // any step of that channel's chain fails.
  std::function<std::int32_t(int channel, std::int32_t v)> channel;
  // The per-colour conversion of one pixel, steps in their order.
  std::function<Channels(const Channels&)> colour;
};

// The filter's linear values are worked out here, once.
ColourRule SRGBMultiplyRule(const FilterSettings& settings);
ColourRule SRGBAddRule(const FilterSettings& settings);
// The filter's luminances are worked out by the caller before the first pixel.
ColourRule MeasuredMultiplyRule(const DisplayModel& model, std::int32_t tt,
                                const FilterLuminances& filter);
// The light's luminances belong to every pixel: a failure there is raised
// only by a pixel, never by an empty picture.
ColourRule MeasuredAddRule(const DisplayModel& model, const FilterSettings& settings);

}  // namespace velmira
