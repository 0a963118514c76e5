#pragma once

#include <cstdint>

namespace velmira {

// One colour channel of a 16-, 24- or 32-bit pixel: a run of adjacent bits
// of the stored pixel value. Channels narrower than 8 bits are widened to
// 0..255 when read and rounded back when written, so that reading what was
// written gives the same stored bits.
class ChannelMask {
 public:
  ChannelMask() = default;
  explicit ChannelMask(std::uint32_t mask);  // mask must be contiguous (or 0)

  std::uint32_t Mask() const { return mask_; }
  std::uint32_t Max() const { return max_; }

  // The channel's bits of a stored value, right-aligned.
  std::uint32_t Extract(std::uint32_t stored) const { return (stored & mask_) >> shift_; }
  // A right-aligned channel value (0..Max) as 0..255, rounded to nearest.
  std::uint8_t Widen(std::uint32_t value) const;
  // 0..255 to the nearest channel value, right-aligned.
  std::uint32_t Narrow(std::uint8_t channel) const;
  // A right-aligned channel value put back in place.
  std::uint32_t Place(std::uint32_t value) const { return (value << shift_) & mask_; }

 private:
  std::uint32_t mask_ = 0;
  std::uint32_t max_ = 0;
  int shift_ = 0;
};

// True when the set bits of mask are one run (a mask of 0 counts as one).
bool IsContiguousMask(std::uint32_t mask);

// The three channels of a pixel that is not a colour-table index.
struct PixelChannels {
  ChannelMask red;
  ChannelMask green;
  ChannelMask blue;
  // The bits of the stored value that belong to no channel (kept on writes).
  std::uint32_t Others() const { return ~(red.Mask() | green.Mask() | blue.Mask()); }
  // Red, green and blue each exactly one of the low three bytes.
  bool AreWholeBytes() const {
    return red.Mask() == 0xFF0000u && green.Mask() == 0xFF00u && blue.Mask() == 0xFFu;
  }
};

}  // namespace velmira
