#pragma once

#include <cstdint>

namespace velmira {

// A packed colour: red in bits 0-7, green in bits 8-15, blue in bits 16-23.
using ColorWord = std::uint32_t;

// Channel values are 32-bit signed: 0..255 when taken from a colour word, but
// typed filter and calculator components are not range-checked.
struct Channels {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  friend bool operator==(const Channels&, const Channels&) = default;
};

// Bits 24-31 are ignored.
constexpr Channels SplitColor(ColorWord word) {
  return {static_cast<std::int32_t>(word & 0xFFu),
          static_cast<std::int32_t>((word & 0xFF00u) / 256u),
          static_cast<std::int32_t>((word & 0xFF0000u) / 65536u)};
}

// red + green * 256 + blue * 65536 in 32-bit two's complement, wrapping
// around: components are neither masked nor clamped.
constexpr ColorWord PackColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
  return static_cast<ColorWord>(red) + static_cast<ColorWord>(green) * 256u +
         static_cast<ColorWord>(blue) * 65536u;
}

constexpr ColorWord PackColor(const Channels& c) {
  return PackColor(c.red, c.green, c.blue);
}

}  // namespace velmira
