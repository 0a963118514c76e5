/*
 * Moves single pixels between packed rows and colour words. LoadStored and StoreStored deal with
 * where a pixel's bits lie; PixelCodec deals with what they mean, through the colour table up to 8
 * bits and the channel masks above. To recolour a pixel and keep its unused bits, a caller passes
 * the value loaded before to Encode as previous.
 */
#include "picture/bmp_pixel_codec.h"

#include <algorithm>
#include <limits>

namespace velmira {

std::uint32_t LoadStored(const std::uint8_t* row, int x, int bitsPerPixel) {
  const auto at = static_cast<std::size_t>(x);
  switch (bitsPerPixel) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of row[1].
      return (row[at / 8] >> (7 - at % 8)) & 1u;
    case 4:
      return (row[at / 2] >> (at % 2 == 0 ? 4 : 0)) & 0xFu;
    case 8:
      return row[at];
    case 16:
      return row[2 * at] | (std::uint32_t{row[2 * at + 1]} << 8);
    case 24:
      return row[3 * at] | (std::uint32_t{row[3 * at + 1]} << 8) |
             (std::uint32_t{row[3 * at + 2]} << 16);
    default:
      return row[4 * at] | (std::uint32_t{row[4 * at + 1]} << 8) |
             (std::uint32_t{row[4 * at + 2]} << 16) | (std::uint32_t{row[4 * at + 3]} << 24);
  }
}

void StoreStored(std::uint8_t* row, int x, int bitsPerPixel, std::uint32_t value) {
  const auto at = static_cast<std::size_t>(x);
  switch (bitsPerPixel) {
    case 1: {
      const auto bit = static_cast<std::uint8_t>(0x80u >> (at % 8));
      row[at / 8] = static_cast<std::uint8_t>((row[at / 8] & ~bit) | ((value & 1u) ? bit : 0));
      return;
    }
    case 4: {
      const int shift = at % 2 == 0 ? 4 : 0;
      // The neighbour's half of the byte is kept: x = 3 with value 5 turns 0xAB in row[1] into
      // 0xA5.
      row[at / 2] =
          static_cast<std::uint8_t>((row[at / 2] & ~(0xF << shift)) | ((value & 0xFu) << shift));
      return;
    }
    case 8:
      row[at] = static_cast<std::uint8_t>(value);
      return;
    default: {
      // 16, 24 or 32 bits go lowest byte first: 0x112233 at 24 bits is stored as 33 22 11.
      const std::size_t bytes = static_cast<std::size_t>(bitsPerPixel / 8);
      for (std::size_t i = 0; i < bytes; ++i) {
        row[bytes * at + i] = static_cast<std::uint8_t>(value >> (8 * i));
      }
    }
  }
}

ColorWord PixelCodec::Decode(std::uint32_t stored) const {
  if (IsPaletted()) return stored < table_.size() ? table_[stored] & 0xFFFFFFu : 0u;
  return PackColor(channels_.red.Widen(channels_.red.Extract(stored)),
                   channels_.green.Widen(channels_.green.Extract(stored)),
                   channels_.blue.Widen(channels_.blue.Extract(stored)));
}

std::uint32_t PixelCodec::Encode(ColorWord c, std::uint32_t previous) const {
  if (IsPaletted()) return NearestIndex(c);
  // Qualified because the member function Channels hides the type of that name here.
  const velmira::Channels split = SplitColor(c);
  const auto narrowed = [](const ChannelMask& mask, std::int32_t value) {
    return mask.Place(mask.Narrow(static_cast<std::uint8_t>(value)));
  };
  // Others() strips the old channel bits from previous, so the new ones can be combined with a
  // plain OR.
  return (previous & channels_.Others()) | narrowed(channels_.red, split.red) |
         narrowed(channels_.green, split.green) | narrowed(channels_.blue, split.blue);
}

// Nearest by squared distance in red, green and blue; the lowest index wins a
// tie. Only entries a pixel can index take part (a 1-bit picture may carry a
// longer table). An empty table leaves index 0.
std::uint32_t PixelCodec::NearestIndex(ColorWord c) const {
  const velmira::Channels want = SplitColor(c);
  // At 1 bit this is at most 2, so the index found fits in the stored bits.
  const std::size_t reachable = std::min(table_.size(), std::size_t{1} << bitsPerPixel_);
  std::uint32_t best = 0;
  // Above the largest distance of 8-bit channels, 3 * 255 * 255 = 195075, so the first entry
  // replaces it.
  std::int32_t bestDistance = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = 0; i < reachable; ++i) {
    const velmira::Channels have = SplitColor(table_[i]);
    const std::int32_t dr = have.red - want.red;
    const std::int32_t dg = have.green - want.green;
    const std::int32_t db = have.blue - want.blue;
    const std::int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint32_t>(i);
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace velmira
