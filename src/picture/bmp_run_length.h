#pragma once

#include <cstdint>
#include <span>

namespace velmira {

// Decodes BI_RLE8 (bitsPerPixel 8) or BI_RLE4 (4) data into bottom-up stored
// rows (height rows of `stride` bytes, already zeroed). Every escape is
// honoured: end of line, end of picture, delta, and absolute runs with their
// padding to 16 bits. Pixels the data skips or never reaches keep index 0;
// runs past the right edge are cut there; data ending early simply stops.
void DecodeRunLength(std::span<const std::uint8_t> encoded, int bitsPerPixel, int width, int height,
                     std::int64_t stride, std::span<std::uint8_t> rows);

}  // namespace velmira
