#pragma once

#include <cstdint>
#include <span>

#include "picture/bitmap.h"

namespace velmira {

// The most pixel data a header may claim. The reader makes a picture even
// from a cut-short pixel array, so without a limit a few header bytes could
// ask for gigabytes; 1 GiB holds a 16000 x 16000 24-bit photograph.
inline constexpr std::int64_t kLargestPixelData = std::int64_t{1} << 30;

// Reads a BMP file held in memory. An empty file gives an empty picture.
// Throws EReadError when the bytes end inside the headers, the bit masks or
// the colour table, and EInvalidGraphic when no picture can be made.
Bitmap ReadBmp(std::span<const std::uint8_t> bytes);
// The same with another limit on the pixel data (for fuzzing).
Bitmap ReadBmp(std::span<const std::uint8_t> bytes, std::int64_t largestPixelData);

}  // namespace velmira
