#pragma once

#include <cstdint>
#include <span>

#include "picture/bitmap.h"
#include "picture/bmp_layout.h"
#include "picture/byte_source.h"

namespace velmira {

// Reads a BMP picture from the source, taking no byte past its pixel array.
// An empty source gives an empty picture. Throws EReadError when the bytes
// end inside the headers, the bit masks or the colour table, and
// EInvalidGraphic when no picture can be made, also when it would take more
// than largestPixelData bytes in memory. Run-length pictures are held
// decoded, at 24 bits per pixel.
Bitmap ReadBmp(ByteSource& source, std::int64_t largestPixelData = kLargestPixelData);
Bitmap ReadBmp(std::span<const std::uint8_t> bytes,
               std::int64_t largestPixelData = kLargestPixelData);

// The same for bytes that outlive every picture made of them (a picture
// built into the program): an uncompressed pixel array that lies whole in
// them is read in place, not copied.
Bitmap ReadConstantBmp(std::span<const std::uint8_t> bytes);

// The same, for a picture whose layout was read already (with this limit):
// the source is at its pixel array. Nothing of an empty layout is read.
Bitmap ReadBmpPixels(BmpLayout layout, ByteSource& source,
                     std::int64_t largestPixelData = kLargestPixelData);

}  // namespace velmira
