#include "convert/bmp_streaming.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "convert/first_failing_pixel.h"
#include "picture/bmp_layout.h"
#include "picture/bmp_pixel_codec.h"
#include "picture/bmp_row_mapping.h"
#include "picture/bmp_run_length.h"
#include "picture/bmp_writer.h"
#include "picture/picture_failures.h"

namespace velmira {
namespace {

// Nothing of the picture is held, so no size is too large to convert.
constexpr std::int64_t kAnySize = std::numeric_limits<std::int64_t>::max();

// Rows are read, converted and written a block at a time: large enough that
// each system call moves much, small enough to stay in the processor's cache.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kRunLengthChunk = std::size_t{1} << 16;

// Part of one stored row in a block: `pixels` pixels from column `first`.
struct RowPiece {
  std::int64_t storedRow;
  int first;
  int pixels;
  std::uint8_t* bytes;
};

void ReadBlock(ByteSource& array, std::span<std::uint8_t> block) {
  const std::size_t got = array.Read(block);
  // A cut-short array holds 0 bits where it ends, as a loaded picture does.
  std::memset(block.data() + got, 0, block.size() - got);
}

// Hands on the pixel array block by block, each with its row pieces: whole
// rows where one fits in a block, otherwise parts of a row that are a
// multiple of 8 pixels long, so that every part starts on a byte.
template <class Visit>
void ForEachBlock(const BmpLayout& layout, ByteSource& array, Visit visit) {
  const auto stride = static_cast<std::uint64_t>(layout.stride);
  const int bits = layout.format.bitsPerPixel;
  std::vector<std::uint8_t> buffer;
  std::vector<RowPiece> pieces;
  if (stride <= kBlockBytes) {
    const std::int64_t rowsPerBlock = static_cast<std::int64_t>(kBlockBytes / stride);
    buffer.resize(static_cast<std::size_t>(rowsPerBlock) * stride);
    for (std::int64_t row = 0; row < layout.height; row += rowsPerBlock) {
      const std::int64_t rows = std::min<std::int64_t>(rowsPerBlock, layout.height - row);
      const std::span<std::uint8_t> block(buffer.data(), static_cast<std::size_t>(rows) * stride);
      ReadBlock(array, block);
      pieces.clear();
      for (std::int64_t r = 0; r < rows; ++r) {
        pieces.push_back({row + r, 0, layout.width, buffer.data() + r * stride});
      }
      visit(block, pieces);
    }
    return;
  }
  const std::int64_t piecePixels = static_cast<std::int64_t>(kBlockBytes * 8 / bits) / 8 * 8;
  buffer.resize(kBlockBytes + 4);  // the last part of a row carries its padding
  for (std::int64_t row = 0; row < layout.height; ++row) {
    for (std::int64_t x = 0; x < layout.width; x += piecePixels) {
      const std::int64_t pixels = std::min<std::int64_t>(piecePixels, layout.width - x);
      const std::uint64_t offset = static_cast<std::uint64_t>(x) * bits / 8;
      const std::uint64_t bytes = x + pixels == layout.width
                                      ? stride - offset
                                      : static_cast<std::uint64_t>(pixels) * bits / 8;
      const std::span<std::uint8_t> block(buffer.data(), static_cast<std::size_t>(bytes));
      ReadBlock(array, block);
      const RowPiece piece{row, static_cast<int>(x), static_cast<int>(pixels), buffer.data()};
      visit(block, std::span(&piece, 1));
    }
  }
}

int DisplayRow(const BmpLayout& layout, std::int64_t storedRow) {
  return static_cast<int>(layout.format.topDown ? storedRow : layout.height - 1 - storedRow);
}

PixelCodec CodecOf(const BitmapFormat& format) {
  return PixelCodec(format.bitsPerPixel, ChannelsOf(format), format.colourTable);
}

// The colour of each table index of a run-length picture: past the table, black.
ColorWord IndexColour(const BitmapFormat& format, std::size_t index) {
  return index < format.colourTable.size() ? format.colourTable[index] & 0xFFFFFFu : 0u;
}

// Feeds the run-length data to the decoder as it comes, until the end of the
// picture: data past it is never read.
void Decode(RunLengthDecoder& decoder, ByteSource& array) {
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> chunk(kRunLengthChunk);
  while (!decoder.Finished()) {
    const std::size_t got = array.Read(chunk);
    const bool last = got < chunk.size();
    pending.insert(pending.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    const std::size_t used = decoder.Decode(pending, last);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (last) break;
  }
  decoder.Finish();
}

// Finds the first failing pixel of a run-length picture among its indices.
class FailingIndexScan : public IndexSink {
 public:
  FailingIndexScan(const BmpLayout& layout, const ChannelFailures& failing,
                   FirstFailingPixel& first)
      : layout_(layout), first_(first) {
    for (std::size_t i = 0; i < 256; ++i) {
      colours_[i] = IndexColour(layout.format, i);
      const Channels c = SplitColor(colours_[i]);
      fails_[i] = failing[0][static_cast<std::size_t>(c.red)] ||
                  failing[1][static_cast<std::size_t>(c.green)] ||
                  failing[2][static_cast<std::size_t>(c.blue)];
    }
  }
  void Put(std::span<const std::uint8_t> indices) override {
    for (const std::uint8_t index : indices) {
      if (fails_[index]) {
        const int y = DisplayRow(layout_, line_);
        if (column_ < first_.SearchLimit(y)) first_.Offer(column_, y, colours_[index]);
      }
      if (++column_ == layout_.width) {
        column_ = 0;
        ++line_;
      }
    }
  }

 private:
  const BmpLayout& layout_;
  FirstFailingPixel& first_;
  std::array<ColorWord, 256> colours_{};
  std::array<bool, 256> fails_{};
  int column_ = 0;
  std::int64_t line_ = 0;
};

void ScanStoredRows(const BmpLayout& layout, ByteSource& array, const ChannelFailures& failing,
                    FirstFailingPixel& first) {
  const PixelCodec codec = CodecOf(layout.format);
  const RowMatcher matcher(codec, failing);
  const int bits = layout.format.bitsPerPixel;
  ForEachBlock(layout, array, [&](std::span<std::uint8_t>, std::span<const RowPiece> pieces) {
    for (const RowPiece& piece : pieces) {
      const int y = DisplayRow(layout, piece.storedRow);
      const int searched = std::min(piece.pixels, first.SearchLimit(y) - piece.first);
      if (searched <= 0) continue;
      const int x = matcher.FirstBefore(piece.bytes, searched);
      if (x >= 0) first.Offer(piece.first + x, y, codec.Decode(LoadStored(piece.bytes, x, bits)));
    }
  });
}

// Reads the picture through once; raises the failure of the first failing
// pixel in the window's order, if there is one.
void RaiseFirstFailure(const BmpLayout& layout, ByteSource& source, const ConversionTables& tables,
                       const ColourRule& rule) {
  PixelArraySource array(layout, source);
  FirstFailingPixel first(layout.width);
  if (layout.IsRunLength()) {
    FailingIndexScan scan(layout, tables.failing, first);
    RunLengthDecoder decoder(layout.format.bitsPerPixel, layout.width, layout.height, scan);
    Decode(decoder, array);
  } else {
    ScanStoredRows(layout, array, tables.failing, first);
  }
  if (const std::optional<ColorWord> colour = first.Colour())
    RaiseFailureOf(rule, *colour, first.Place());
}

void MapStoredRows(const BmpLayout& layout, ByteSource& array, const ChannelTables& tables,
                   ByteSink& out) {
  const PixelCodec codec = CodecOf(layout.format);
  const RowMapper mapper(codec, tables,
                         static_cast<std::size_t>(std::int64_t{layout.width} * layout.height));
  // Rows without padding are one run of pixels, mapped in one go.
  const bool unpadded =
      layout.stride * 8 == std::int64_t{layout.width} * layout.format.bitsPerPixel;
  ForEachBlock(layout, array, [&](std::span<std::uint8_t> block, std::span<const RowPiece> pieces) {
    if (unpadded && pieces.size() > 1) {
      mapper.MapPrefix(block.data(), static_cast<int>(pieces.size()) * layout.width);
    } else {
      for (const RowPiece& piece : pieces) mapper.MapPrefix(piece.bytes, piece.pixels);
    }
    out.Write(block);
  });
}

void MapRunLength(const BmpLayout& layout, ByteSource& array, const ChannelTables& tables,
                  ByteSink& out) {
  TwentyFourBitRows::Colours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Channels c = SplitColor(IndexColour(layout.format, i));
    colours[i] = {tables[2][static_cast<std::size_t>(c.blue)],
                  tables[1][static_cast<std::size_t>(c.green)],
                  tables[0][static_cast<std::size_t>(c.red)]};
  }
  TwentyFourBitRows rows(layout.width, colours, out);
  RunLengthDecoder decoder(layout.format.bitsPerPixel, layout.width, layout.height, rows);
  Decode(decoder, array);
  rows.Flush();
}

void WriteConverted(const BmpLayout& layout, ByteSource& source, const ChannelTables& tables,
                    const OutputPlace& output) {
  BitmapFormat held = layout.format;
  if (layout.IsRunLength()) held.bitsPerPixel = 24;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(layout.HeldRowStride()) *
                                 static_cast<std::uint64_t>(layout.height);
  const std::vector<std::uint8_t> head =
      EncodeBmpHead({layout.width, layout.height, held, true, rowBytes});
  OutputFile out = output.Open();
  PixelArraySource array(layout, source);
  out.Write(head);
  if (layout.IsRunLength()) {
    MapRunLength(layout, array, tables, out);
  } else {
    MapStoredRows(layout, array, tables, out);
  }
  out.Commit();
}

}  // namespace

void StreamBmpConversion(ByteSource& first, ReplayableInput& input,
                         const PreparedConversion& conversion, const OutputPlace& output) {
  BmpLayout layout = ReadBmpLayout(first, kAnySize);
  const ColourRule& rule = conversion.Rule();
  if (layout.IsEmpty()) {
    // An empty picture is written as an empty file.
    OutputFile out = output.Open();
    out.Commit();
    return;
  }
  const ConversionTables& tables = conversion.Tables();
  ByteSource* source = &first;
  if (tables.anyFailing) {
    RaiseFirstFailure(layout, *source, tables, rule);
    source = &input.Again();
    layout = ReadBmpLayout(*source, kAnySize);
  }
  WriteConverted(layout, *source, tables.results, output);
}

}  // namespace velmira
