// PNG picture data compressed in bands on several threads: whatever the
// number of rows, bands and threads, the stream inflates (checksum included)
// to exactly the filtered rows the PNG library writes for the same pixels,
// and the file reads back as the same pixels.
#include "convert/formats/png_idat_stream.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstring>

#include "convert/formats/png_codec.h"
#include "format_test_pictures.h"
#include "picture/byte_source.h"
#include "png_maker.h"

namespace velmira {
namespace {

// Smooth shapes with noise, so that every filter wins somewhere.
std::vector<std::uint8_t> NoisyPhotograph(const RowPictureShape& shape) {
  std::vector<std::uint8_t> pixels(shape.RowBytes() * static_cast<std::size_t>(shape.height));
  std::uint32_t state = 12345;
  std::size_t i = 0;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      for (int c = 0; c < shape.Channels(); ++c) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 29) - 4;
        const int smooth = (x * (c + 1) + y * (3 - c % 3)) / 5 % 200;
        pixels[i++] = static_cast<std::uint8_t>(y % 97 == 0 ? 255 : smooth + 20 + noise);
      }
    }
  }
  return pixels;
}

// The picture data of a PNG file, inflated; zlib checks its Adler-32.
std::vector<std::uint8_t> InflatedIdat(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> deflated;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length =
        std::uint32_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      const std::uint8_t* data = &file[at + 8];
      deflated.insert(deflated.end(), data, data + length);
      const uLong crc = crc32(0, &file[at + 4], length + 4);
      const std::uint8_t* stored = data + length;
      EXPECT_EQ(crc, uLong{stored[0]} << 24 | stored[1] << 16 | stored[2] << 8 | stored[3]);
    }
    at += 12 + length;
  }
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  std::vector<std::uint8_t> inflated(64);
  stream.next_in = deflated.data();
  stream.avail_in = static_cast<uInt>(deflated.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.total_out == inflated.size()) inflated.resize(inflated.size() * 2);
    stream.next_out = inflated.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(inflated.size() - stream.total_out);
    result = inflate(&stream, Z_NO_FLUSH);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the stream";
  inflated.resize(stream.total_out);
  inflateEnd(&stream);
  return inflated;
}

std::vector<std::uint8_t> LibraryPng(const RowPictureShape& shape,
                                     std::span<const std::uint8_t> pixels) {
  test::PngMaker maker;
  maker.header.width = static_cast<std::uint32_t>(shape.width);
  maker.header.height = static_cast<std::uint32_t>(shape.height);
  maker.header.bit_depth = 8;
  maker.header.color_type =
      shape.alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  return maker.Encode(pixels);
}

struct Case {
  const char* name;
  RowPictureShape shape;
};

// Rows per band, for the shapes below.
int Band(int width, bool alpha) {
  return PngIdatStream::RowsPerBand(static_cast<std::size_t>(width) * (alpha ? 4 : 3));
}

const Case kCases[] = {
    {"one row", {640, 1, false}},
    {"one band exactly", {600, Band(600, false), false}},
    {"one row past a band", {600, Band(600, false) + 1, true}},
    {"several bands", {601, 2 * Band(601, true) + 77, true}},
    // A band is shorter than the 32 KiB it is primed with.
    {"narrow rows", {5, 3 * Band(5, false) + 5, false}},
    // Each row is a band of its own.
    {"rows wider than a band", {50000, 4, true}},
};

TEST(PngIdatStream, InflatesToTheLibrarysFilteredRowsAcrossBandsAndThreads) {
  for (const Case& c : kCases) {
    const std::vector<std::uint8_t> pixels = NoisyPhotograph(c.shape);
    const std::vector<std::uint8_t> expected = InflatedIdat(LibraryPng(c.shape, pixels));
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      test::MemorySink sink;
      PngIdatStream stream(
          sink, {c.shape.RowBytes(), std::size_t(c.shape.Channels()), c.shape.height}, 3, threads);
      for (int y = 0; y < c.shape.height; ++y) {
        stream.AddRow(std::span(pixels).subspan(y * c.shape.RowBytes(), c.shape.RowBytes()));
      }
      stream.Finish();
      std::vector<std::uint8_t> file(8);  // the signature's place
      file.insert(file.end(), sink.bytes.begin(), sink.bytes.end());
      EXPECT_TRUE(InflatedIdat(file) == expected);
      EXPECT_EQ(std::memcmp(file.data() + file.size() - 12, "\0\0\0\0IEND", 8), 0);
    }
  }
}

TEST(PngIdatStream, WrittenFilesReadBackAsTheSamePixels) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> pixels = NoisyPhotograph(c.shape);
    test::MemorySink sink;
    const auto writer = OpenPngWriter(sink, c.shape, {});
    test::WriteWhole(*writer, c.shape, pixels);
    MemorySource source(sink.bytes);
    const auto reader = OpenPngReader(source);
    EXPECT_TRUE(test::ReadWhole(*reader).pixels == pixels);
  }
}

}  // namespace
}  // namespace velmira
