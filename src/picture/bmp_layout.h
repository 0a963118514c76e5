#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "picture/bitmap.h"
#include "picture/byte_source.h"

namespace velmira {

// What the headers of a BMP file say about the pixel array that follows them.
struct BmpLayout {
  int width = 0;   // 0 for an empty file
  int height = 0;  // rows, in either order
  // The pixels as the file stores them: run-length data has its own depth
  // (4 or 8 bits) here, and its colour table.
  BitmapFormat format;
  std::uint32_t alphaMask = 0;  // from headers long enough to hold one
  std::int64_t stride = 0;      // of a stored row, uncompressed or bit fields
  // Bytes of the pixel array to read: all its rows, or the run-length data
  // up to its stated size.
  std::uint64_t arrayBytes = 0;
  // Every byte read before the pixel array, from "BM" on.
  std::vector<std::uint8_t> leading;
  // Where the file ended inside the gap before the pixel array, the pixels
  // follow the table after all: these bytes of `leading` are the array's.
  std::size_t arrayBytesInLeading = 0;

  bool IsEmpty() const { return width == 0; }
  bool IsRunLength() const { return format.coding == PixelCoding::RunLength; }
  // Bytes a picture of this layout takes when held in memory: run-length
  // pictures are held decoded, at 24 bits per pixel.
  std::int64_t HeldRowStride() const;
};

// The most pixel data a header may claim for a picture held in memory. A
// picture is made even from a cut-short pixel array, so without a limit a
// few header bytes could ask for gigabytes; 1 GiB holds a 16000 x 16000
// 24-bit photograph. Everything before the pixel array is held to it too.
inline constexpr std::int64_t kLargestPixelData = std::int64_t{1} << 30;

// Reads the headers, the bit masks, the colour table and any gap before the
// pixel array, no further; the source is left at the pixel array. An empty
// source gives an empty layout. Throws EReadError when the source ends inside
// the headers, masks or table, and EInvalidGraphic when no picture can be made
// of them, also when the picture as held would take more than
// largestHeldPixels bytes.
BmpLayout ReadBmpLayout(ByteSource& source, std::int64_t largestHeldPixels);

// The pixel array of a layout just read: the bytes the gap took, then the
// rest of the source, at most arrayBytes in all.
class PixelArraySource : public ByteSource {
 public:
  PixelArraySource(const BmpLayout& layout, ByteSource& rest);
  std::size_t Read(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> Remaining() const override;

 private:
  std::span<const std::uint8_t> prefix_;
  ByteSource& rest_;
  std::uint64_t left_;
};

}  // namespace velmira
