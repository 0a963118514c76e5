#include "convert/row_conversion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "convert/first_failing_pixel.h"
#include "picture/byte_lookup.h"

namespace velmira {
namespace {

// A row of 16-bit samples as the bytes a reader fills and a writer takes.
std::span<std::uint8_t> BytesOf(std::vector<std::uint16_t>& samples) {
  return {reinterpret_cast<std::uint8_t*>(samples.data()), samples.size() * 2};
}

std::vector<std::uint16_t> SixteenBitRow(const RowPictureShape& shape) {
  return std::vector<std::uint16_t>(static_cast<std::size_t>(shape.width) * shape.Channels());
}

// Each channel's converted value already reduced, and alpha's reduction.
struct ReductionTables {
  std::array<std::vector<std::uint8_t>, 3> results;
  std::vector<std::uint8_t> alpha;
};

ReductionTables Reduced(const ConversionTables16& tables) {
  ReductionTables reduced;
  for (int c = 0; c < 3; ++c) {
    reduced.results[c].resize(kSixteenBitValues);
    for (std::int32_t w = 0; w < kSixteenBitValues; ++w)
      reduced.results[c][w] = ReduceToEightBits(tables.results[c][w]);
  }
  reduced.alpha.resize(kSixteenBitValues);
  for (std::int32_t w = 0; w < kSixteenBitValues; ++w)
    reduced.alpha[w] = ReduceToEightBits(static_cast<std::uint16_t>(w));
  return reduced;
}

// Converts one row of 16-bit samples into `out`, with `out`'s channels.
template <class Sample, class Tables, class Alpha>
void MapRow(const std::vector<std::uint16_t>& in, int inChannels, const Tables& tables,
            const Alpha& alpha, std::vector<Sample>& out, int outChannels) {
  const std::size_t width = in.size() / static_cast<std::size_t>(inChannels);
  const std::uint16_t* p = in.data();
  Sample* q = out.data();
  for (std::size_t x = 0; x < width; ++x, p += inChannels, q += outChannels) {
    q[0] = tables[0][p[0]];
    q[1] = tables[1][p[1]];
    q[2] = tables[2][p[2]];
    if (outChannels == 4) q[3] = alpha(p[3]);
  }
}

// The first failing pixel of the current frame, found by its samples (8 or
// 16-bit), if there is one.
template <class Sample, class PixelColour, class Tables, class ColourOf>
std::optional<std::pair<PixelColour, FailurePlace>> FirstFailingOfFrame(RowReader& reader,
                                                                        const Tables& tables,
                                                                        ColourOf colourOf) {
  const RowPictureShape shape = reader.Frame().shape;
  const int step = shape.Channels();
  const auto& [red, green, blue] = tables.failing;
  FirstFailing<PixelColour> first(shape.width);
  std::vector<Sample> row(static_cast<std::size_t>(shape.width) * step);
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(row.data()),
                                      row.size() * sizeof(Sample));
  for (int y = 0; y < shape.height; ++y) {
    reader.ReadRow(bytes);
    const int limit = first.SearchLimit(y);
    const Sample* p = row.data();
    for (int x = 0; x < limit; ++x, p += step) {
      if (red[p[0]] || green[p[1]] || blue[p[2]]) {
        first.Offer(x, y, colourOf(p));
        break;
      }
    }
  }
  if (const std::optional<PixelColour> colour = first.Colour()) {
    return std::pair{*colour, first.Place()};
  }
  return std::nullopt;
}

// The rows of the current frame, converted.
void ConvertFrameRows(RowReader& reader, const ChannelTables& redFirst, RowWriter& writer,
                      bool withAlpha) {
  const RowPictureShape shape = reader.Frame().shape;
  std::vector<std::uint8_t> row(shape.RowBytes());
  std::vector<std::uint8_t> withoutAlpha(
      withAlpha == shape.alpha ? 0 : static_cast<std::size_t>(shape.width) * 3);
  const ChannelByteMapper mapper(
      redFirst, shape.Channels(),
      static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height));
  for (int y = 0; y < shape.height; ++y) {
    reader.ReadRow(row);
    mapper.Map(row.data(), static_cast<std::size_t>(shape.width));
    if (withoutAlpha.empty()) {
      writer.WriteRow(row);
      continue;
    }
    for (int x = 0; x < shape.width; ++x) {
      std::copy_n(row.begin() + 4 * x, 3, withoutAlpha.begin() + 3 * x);
    }
    writer.WriteRow(withoutAlpha);
  }
}

// The rows of the current 16-bit frame, converted, with `written`'s channels
// and depth.
void ConvertFrameRows16(RowReader& reader, const ConversionTables16& tables,
                        const ReductionTables* reduced, RowWriter& writer,
                        const RowPictureShape& written) {
  const RowPictureShape shape = reader.Frame().shape;
  RowPictureShape out = written;
  out.width = shape.width;
  std::vector<std::uint16_t> row = SixteenBitRow(shape);
  if (reduced == nullptr) {
    std::vector<std::uint16_t> converted = SixteenBitRow(out);
    const auto alpha = [](std::uint16_t a) { return a; };
    for (int y = 0; y < shape.height; ++y) {
      reader.ReadRow(BytesOf(row));
      MapRow(row, shape.Channels(), tables.results, alpha, converted, out.Channels());
      writer.WriteRow(BytesOf(converted));
    }
    return;
  }
  std::vector<std::uint8_t> converted(out.RowBytes());
  const auto alpha = [reduced](std::uint16_t a) { return reduced->alpha[a]; };
  for (int y = 0; y < shape.height; ++y) {
    reader.ReadRow(BytesOf(row));
    MapRow(row, shape.Channels(), reduced->results, alpha, converted, out.Channels());
    writer.WriteRow(converted);
  }
}

// Gives the writer each frame before its rows, where the picture has several.
template <class ConvertFrame>
void ConvertEveryFrame(RowReader& reader, RowWriter& writer, const RowPictureShape& written,
                       ConvertFrame convertFrame) {
  const bool frames = reader.Metadata().frames.count > 1;
  do {
    if (frames) {
      FrameInfo frame = reader.Frame();
      frame.shape.alpha = written.alpha;
      frame.shape.bits = written.bits;
      writer.StartFrame(frame);
    }
    convertFrame();
  } while (reader.NextFrame());
  writer.Finish();
}

}  // namespace

std::uint8_t ReduceToEightBits(std::uint16_t w) {
  const std::uint32_t scaled = std::uint32_t{w} * 255;
  std::uint32_t n = scaled / 65535;
  const std::uint32_t rest = scaled % 65535;
  if (2 * rest > 65535 || (2 * rest == 65535 && n % 2 == 1)) ++n;
  return static_cast<std::uint8_t>(n);
}

// Frames are searched in order, so the earliest frame's failure is raised.
void RaiseFirstFailingPixel(RowReader& reader, const ConversionTables& tables,
                            const ColourRule& rule) {
  do {
    const auto failing = FirstFailingOfFrame<std::uint8_t, ColorWord>(
        reader, tables, [](const std::uint8_t* p) { return PackColor(p[0], p[1], p[2]); });
    if (failing) RaiseFailureOf(rule, failing->first, failing->second);
  } while (reader.NextFrame());
}

void RaiseFirstFailingPixel(RowReader& reader, const ConversionTables16& tables,
                            const ColourRule& rule) {
  do {
    const auto failing =
        FirstFailingOfFrame<std::uint16_t, Channels>(reader, tables, [](const std::uint16_t* p) {
          return Channels{p[0], p[1], p[2]};
        });
    if (failing) RaiseFailureOf16(rule, failing->first, failing->second);
  } while (reader.NextFrame());
}

void ConvertRows(RowReader& reader, const ChannelTables& tables, RowWriter& writer,
                 const RowPictureShape& written) {
  // The byte lookup takes pixels stored blue first; these rows hold red first.
  const ChannelTables redFirst = {tables[2], tables[1], tables[0]};
  ConvertEveryFrame(reader, writer, written,
                    [&] { ConvertFrameRows(reader, redFirst, writer, written.alpha); });
}

void ConvertRows(RowReader& reader, const ConversionTables16& tables, RowWriter& writer,
                 const RowPictureShape& written) {
  std::optional<ReductionTables> reduced;
  if (written.bits != 16) reduced = Reduced(tables);
  ConvertEveryFrame(reader, writer, written, [&] {
    ConvertFrameRows16(reader, tables, reduced ? &*reduced : nullptr, writer, written);
  });
}

}  // namespace velmira
