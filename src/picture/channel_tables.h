#pragma once

#include <array>
#include <cstdint>

#include "picture/colour_rule.h"

namespace velmira {

// tables[c][v]: the result of channel c (0 red, 1 green, 2 blue) for the
// input value v.
using ChannelTables = std::array<std::array<std::uint8_t, 256>, 3>;
// failing[c][v]: channel c fails for the input value v.
using ChannelFailures = std::array<std::array<bool, 256>, 3>;

// What a rule gives for every channel value: a whole picture needs each value
// evaluated once per channel, not once per pixel.
struct ConversionTables {
  ChannelTables results{};
  ChannelFailures failing{};
  bool anyFailing = false;
};

// Evaluates the rule for the 256 values, shared out between two threads,
// each with its own arithmetic settings.
ConversionTables BuildChannelTables(const ColourRule& rule);

}  // namespace velmira
