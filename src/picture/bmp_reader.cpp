/*
 * Builds a Bitmap from BMP bytes in two steps: ReadBmpLayout takes the headers and leaves the
 * source at the pixel array, then ReadBmpPixels reads the array as its coding needs. Other rows
 * are kept as stored, while run-length data is decoded into 24-bit rows that reach memory through
 * RowsSink. ReadConstantBmp uses rows in place where it can and otherwise takes the same path.
 */
#include "picture/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "picture/bmp_run_length.h"

namespace velmira {
namespace {

// Writes into rows held in memory, from the start.
class RowsSink : public ByteSink {
 public:
  explicit RowsSink(PixelRows& rows) : rows_(rows) {}
  // Each write lands straight after the last, so together they must not exceed the size of rows_.
  void Write(std::span<const std::uint8_t> bytes) override {
    std::memcpy(rows_.data() + at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }

 private:
  PixelRows& rows_;
  std::size_t at_ = 0;
};

TwentyFourBitRows::Colours StoredColours(const std::vector<ColorWord>& table) {
  TwentyFourBitRows::Colours colours{};  // an index past the table reads as black
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Channels c = SplitColor(table[i]);
    // Blue first, the byte order of a stored 24-bit pixel.
    colours[i] = {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                  static_cast<std::uint8_t>(c.red)};
  }
  return colours;
}

// Pixels a cut-short array does not supply are stored as 0 bits: black, or
// the first table colour in paletted pictures.
Bitmap ReadStoredRows(BmpLayout layout, ByteSource& array) {
  PixelRows rows(static_cast<std::size_t>(layout.stride) * static_cast<std::size_t>(layout.height));
  const std::size_t got = array.Read(rows);
  std::fill(rows.begin() + static_cast<std::ptrdiff_t>(got), rows.end(), 0);
  return Bitmap(layout.width, layout.height, std::move(layout.format), std::move(rows), nullptr);
}

// The data is read as far as its stated size, and the picture keeps the file
// that far, to write it back unchanged.
Bitmap ReadRunLengthPicture(BmpLayout layout, ByteSource& array, std::int64_t largestPixelData) {
  std::vector<std::uint8_t> data;
  // arrayBytes can be the size stated in the header, which the layout's check of the decoded size
  // does not bound, so it is capped here.
  AppendUpTo(array, std::min<std::uint64_t>(layout.arrayBytes, largestPixelData), data);

  PixelRows rows(static_cast<std::size_t>(layout.HeldRowStride()) *
                 static_cast<std::size_t>(layout.height));
  RowsSink sink(rows);
  const TwentyFourBitRows::Colours colours = StoredColours(layout.format.colourTable);
  TwentyFourBitRows twentyFour(layout.width, colours, sink);
  RunLengthDecoder decoder(layout.format.bitsPerPixel, layout.width, layout.height, twentyFour);
  decoder.Decode(data, true);
  decoder.Finish();
  twentyFour.Flush();

  auto file = std::make_shared<std::vector<std::uint8_t>>(std::move(layout.leading));
  // data already begins with the array bytes at the end of leading; without this cut the kept file
  // would hold them twice.
  file->resize(file->size() - layout.arrayBytesInLeading);
  file->insert(file->end(), data.begin(), data.end());
  BitmapFormat format = std::move(layout.format);
  // Only the depth changes, to match the decoded rows; the coding stays RunLength and the colour
  // table is kept.
  format.bitsPerPixel = 24;
  return Bitmap(layout.width, layout.height, std::move(format), std::move(rows), std::move(file));
}

}  // namespace

Bitmap ReadBmp(ByteSource& source, std::int64_t largestPixelData) {
  return ReadBmpPixels(ReadBmpLayout(source, largestPixelData), source, largestPixelData);
}

Bitmap ReadBmpPixels(BmpLayout layout, ByteSource& source, std::int64_t largestPixelData) {
  if (layout.IsEmpty()) return Bitmap();
  PixelArraySource array(layout, source);
  // array holds a span into layout.leading; moving the layout hands that buffer over intact, so
  // the span stays valid.
  if (layout.IsRunLength()) return ReadRunLengthPicture(std::move(layout), array, largestPixelData);
  return ReadStoredRows(std::move(layout), array);
}

Bitmap ReadConstantBmp(std::span<const std::uint8_t> bytes) {
  MemorySource source(bytes);
  BmpLayout layout = ReadBmpLayout(source, kLargestPixelData);
  const std::uint64_t left = *source.Remaining();
  // Rows are used in place only when they lie whole in bytes as stored: a cut-short array needs
  // filling and run-length data needs decoding.
  if (layout.IsEmpty() || layout.IsRunLength() || layout.arrayBytesInLeading != 0 ||
      left < layout.arrayBytes) {
    return ReadBmpPixels(std::move(layout), source);
  }
  // The source stands at the array, so with 1000 bytes and 900 left the rows start at offset 100.
  const std::span<const std::uint8_t> rows =
      bytes.subspan(bytes.size() - left, static_cast<std::size_t>(layout.arrayBytes));
  return Bitmap::OverConstantRows(layout.width, layout.height, std::move(layout.format), rows);
}

Bitmap ReadBmp(std::span<const std::uint8_t> bytes, std::int64_t largestPixelData) {
  MemorySource source(bytes);
  return ReadBmp(source, largestPixelData);
}

}  // namespace velmira
