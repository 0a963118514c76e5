/*
 * Scales colour channels of differing bit widths to and from 8 bits, with max_ as the
 * right-aligned mask.
 */
#include "picture/bmp_channel_mask.h"

#include <bit>

namespace velmira {

bool IsContiguousMask(std::uint32_t mask) {
  // countr_zero(0) is 32, too wide a shift for 32 bits.
  if (mask == 0) return true;
  const std::uint32_t aligned = mask >> std::countr_zero(mask);
  // 0111 + 1 shares no bit with 0111, but 0101 + 1 = 0110 shares one with 0101.
  return (aligned & (aligned + 1)) == 0;
}

ChannelMask::ChannelMask(std::uint32_t mask)
    : mask_(mask),
      max_(mask == 0 ? 0 : mask >> std::countr_zero(mask)),
      shift_(mask == 0 ? 0 : std::countr_zero(mask)) {}

std::uint8_t ChannelMask::Widen(std::uint32_t value) const {
  if (max_ == 0) return 0;
  // Adding half of max_ rounds to nearest: 16 of 31 gives 4095 / 31 = 132.
  const std::uint64_t scaled = std::uint64_t{value} * 255u + max_ / 2;
  return static_cast<std::uint8_t>(scaled / max_);
}

std::uint32_t ChannelMask::Narrow(std::uint8_t channel) const {
  const std::uint64_t scaled = std::uint64_t{channel} * max_ + 127u;
  return static_cast<std::uint32_t>(scaled / 255u);
}

}  // namespace velmira
