#pragma once

#include <cstdint>
#include <span>

#include "colour/colour_word.h"
#include "picture/bmp_channel_mask.h"

namespace velmira {

// The stored value of pixel x of a row: a table index for 1, 4 and 8 bits
// (the leftmost pixel in the high bits of a byte), otherwise the little-endian
// value (24-bit pixels as blue | green << 8 | red << 16).
std::uint32_t LoadStored(const std::uint8_t* row, int x, int bitsPerPixel);
void StoreStored(std::uint8_t* row, int x, int bitsPerPixel, std::uint32_t value);

// Turns stored pixel values into colour words and back for one picture.
class PixelCodec {
 public:
  PixelCodec(int bitsPerPixel, const PixelChannels& channels, std::span<const ColorWord> table)
      : bitsPerPixel_(bitsPerPixel), channels_(channels), table_(table) {}

  bool IsPaletted() const { return bitsPerPixel_ <= 8; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  const PixelChannels& Channels() const { return channels_; }

  // An index past the end of the table reads as black.
  ColorWord Decode(std::uint32_t stored) const;
  // The stored value for colour c; `previous` gives the bits that belong to
  // no channel (the fourth byte of a 32-bit pixel, unused bit-field bits).
  std::uint32_t Encode(ColorWord c, std::uint32_t previous) const;

 private:
  std::uint32_t NearestIndex(ColorWord c) const;

  int bitsPerPixel_;
  PixelChannels channels_;
  std::span<const ColorWord> table_;
};

}  // namespace velmira
