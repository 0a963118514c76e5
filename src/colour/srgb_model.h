#pragma once

#include <cstdint>

#include "colour/colour_word.h"
#include "colour/filter_settings.h"

namespace velmira {

// The sRGB transfer curve: an 8-bit channel value to linear light, stored as
// a double, and back again to a channel value in 0..255.
double ChannelToLinear(std::int32_t v);
std::int32_t LinearToChannel(double linear);

// One channel of each rule, given the linear value of that channel's filter
// component (lumRR, lumGG or lumBB; lumRRA, lumGGA or lumBBA). A whole-picture
// conversion works the filter's values out once and calls these per channel.
std::int32_t SRGBMultiplyChannel(double filterLinear, std::int32_t tt, std::int32_t v);
std::int32_t SRGBAddChannel(double lightLinear, std::int32_t tt, std::int32_t v);
// The same from the colour's linear value (ChannelToLinear(v)), which the
// three channels of a table share.
std::int32_t SRGBMultiplyLinear(double filterLinear, std::int32_t tt, double linear);
std::int32_t SRGBAddLinear(double lightLinear, std::int32_t tt, double linear);

// The per-colour conversions: through a coloured transparent filter
// (multiplicative) and overlaid with coloured light (additive).
Channels SRGBMultiply(const FilterSettings& settings, const Channels& colour);
Channels SRGBAdd(const FilterSettings& settings, const Channels& colour);

}  // namespace velmira
