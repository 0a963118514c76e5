#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "colour/colour_word.h"
#include "picture/bmp_channel_mask.h"
#include "picture/pixel_rows.h"

namespace velmira {

// How the pixels of a picture were stored in its file. Run-length pictures
// are held decoded at 24 bits per pixel, so that pixel writes are exact.
enum class PixelCoding { Uncompressed, BitFields, RunLength };

struct BitMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  friend bool operator==(const BitMasks&, const BitMasks&) = default;
};

// Everything a picture keeps from its file besides its size and pixels.
struct BitmapFormat {
  int bitsPerPixel = 24;  // 1, 4, 8, 16, 24 or 32 as held (24 for run-length)
  PixelCoding coding = PixelCoding::Uncompressed;
  BitMasks masks;                      // bit-field pictures only
  std::vector<ColorWord> colourTable;  // at most 256 entries; run-length: the file's
  bool topDown = false;                // rows held top row first
  bool coreHeader = false;             // came with the 12-byte header
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

// The channels of formats above 8 bits: 16-bit uncompressed is 5-5-5, 24- and
// 32-bit uncompressed are 8-8-8, bit-field pictures have their own masks.
PixelChannels ChannelsOf(const BitmapFormat& format);

// Bytes of one stored row: bits per pixel x width rounded up to 4 bytes.
std::int64_t RowStrideFor(int width, int bitsPerPixel);

// A picture: pixels in the format they were read in, rows in the order they
// were stored. Copies share their pixels until one of them is written.
class Bitmap {
 public:
  Bitmap();  // empty 0 x 0
  // A picture of the given size and format with all stored bits 0.
  Bitmap(int width, int height, BitmapFormat format);
  // A picture over stored rows (RowStrideFor(width) x height bytes, in the
  // order format.topDown says). runLengthFile: the complete file a run-length
  // picture was decoded from, written back while no pixel is written.
  Bitmap(int width, int height, BitmapFormat format, PixelRows storedRows,
         std::shared_ptr<const std::vector<std::uint8_t>> runLengthFile);

  // A picture over stored rows that stay where they are, unchanged, for the
  // whole run (a picture built into the program): nothing is copied until a
  // pixel is written.
  static Bitmap OverConstantRows(int width, int height, BitmapFormat format,
                                 std::span<const std::uint8_t> storedRows);

  int Width() const;
  int Height() const;
  bool IsEmpty() const;
  int BitsPerPixel() const;
  const BitmapFormat& Format() const;

  // (x, y) with the top row 0 whatever the storage order.
  ColorWord Pixel(int x, int y) const;
  // Exact in 24- and 32-bit pictures, the nearest table colour in paletted
  // ones, each channel rounded to its bits in 16-bit and bit-field ones.
  void SetPixel(int x, int y, ColorWord c);

  // tables[c][v]: the result of channel c (0 red, 1 green, 2 blue) for input
  // value v. Converts the first `count` pixels in column order (x outer, y
  // inner from the top) as Pixel, split, look up, pack, SetPixel would.
  void ApplyChannelTables(const std::array<std::array<std::uint8_t, 256>, 3>& tables,
                          std::int64_t count);
  // Column-order index (x * Height() + y) of the first pixel whose colour has,
  // for some channel c, a value v with failing[c][v]; -1 if none.
  std::int64_t FirstPixelMatching(const std::array<std::array<bool, 256>, 3>& failing) const;

  // For the writer.
  std::int64_t RowStride() const;
  std::span<const std::uint8_t> StoredRows() const;  // in storage order
  bool PixelWritten() const;                         // since it was read or made
  // The run-length file this picture still equals, or null.
  const std::vector<std::uint8_t>* RunLengthFile() const;

 private:
  struct Data;
  Data& Writable();
  const std::uint8_t* DisplayRow(int y) const;
  std::uint8_t* WritableDisplayRow(Data& data, int y);
  void MarkWritten(Data& data);

  std::shared_ptr<Data> data_;
};

}  // namespace velmira
