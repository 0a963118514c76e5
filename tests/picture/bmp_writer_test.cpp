/*
 * Builds small BMP files in memory, decodes them with ReadBmp, encodes the pictures with
 * EncodeBmp, and compares the result byte for byte or field by field. Two rules run through the
 * cases: an uncompressed or run-length picture nobody has written to comes back as its own file,
 * while a pixel write changes what is stored. Field offsets count from the file start, so the info
 * header begins at 14 and masks or a table follow at 54.
 */
#include "picture/bmp_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "bmp_file_builder.h"
#include "picture/bmp_reader.h"
#include "same_pixels.h"

namespace velmira {
namespace {

using test::InfoHeaderFields;
using test::MakeBmp;
using test::MakeCoreBmp;
using test::SamePixels;
using test::Table;
using test::Words;
using Bytes = std::vector<std::uint8_t>;

// Reads four bytes, lowest first. at() throws when the output is too short, so a truncated file
// fails its test instead of being read past its end. The top byte is widened before the shift
// because a value of 0x80 or more, shifted by 24 as an int, would reach the sign bit.
std::uint32_t Field32(const Bytes& bytes, std::size_t at) {
  return bytes.at(at) | (bytes.at(at + 1) << 8) | (bytes.at(at + 2) << 16) |
         (std::uint32_t{bytes.at(at + 3)} << 24);
}

std::uint16_t Field16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

TEST(EncodeBmp, BuiltInSizedPictureGivesTheKnownHeader) {
  BitmapFormat format;
  format.xPelsPerMeter = format.yPelsPerMeter = 11811;
  const Bytes bytes = EncodeBmp(Bitmap(1152, 768, format));
  const Bytes expected = {0x42, 0x4D, 0x36, 0x80, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36,
                          0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x80, 0x04, 0x00, 0x00,
                          0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x80, 0x28, 0x00, 0x23, 0x2E, 0x00, 0x00, 0x23, 0x2E,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // A row takes 1152 * 3 = 3456 bytes, already a multiple of 4, so 768 rows give 2654208
  // (0x288000). Adding the 54 header bytes gives 2654262, which is the 0x288036 in the size field
  // above.
  ASSERT_EQ(bytes.size(), 2654262u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), expected);
}

// A default picture and one read from zero bytes both encode to zero bytes, without even a header.
TEST(EncodeBmp, EmptyPictureWritesNothing) {
  EXPECT_TRUE(EncodeBmp(Bitmap()).empty());
  EXPECT_TRUE(EncodeBmp(ReadBmp(Bytes{})).empty());
}

// The ten data bytes decode as a run of three pixels of index 1, end of line, two pixels of index
// 2, one of index 0, and end of picture. The height is positive, so the first run is the bottom
// row.
Bytes RunLength8File() {
  return MakeBmp({.width = 3,
                  .height = 2,
                  .bitsPerPixel = 8,
                  .compression = 1,
                  .sizeImage = 10,
                  .xPelsPerMeter = 99,
                  .clrUsed = 3,
                  .clrImportant = 2},
                 Table({0x0000FF, 0x00FF00, 0xFF0000}), {3, 1, 0, 0, 2, 2, 1, 0, 0, 1});
}

TEST(EncodeBmp, UnchangedRunLengthFileIsWrittenBackByteForByte) {
  const Bytes file = RunLength8File();
  const Bitmap picture = ReadBmp(file);
  EXPECT_EQ(EncodeBmp(picture), file);
  Bitmap copy = picture;           // a slot copy, as Restore makes
  copy.ApplyChannelTables({}, 0);  // converting nothing writes nothing
  EXPECT_EQ(EncodeBmp(copy), file);
}

TEST(EncodeBmp, RunLengthPictureIsWrittenAt24BitsOncePixelsAreWritten) {
  const Bitmap original = ReadBmp(RunLength8File());
  Bitmap converted = original;
  converted.SetPixel(0, 0, 0x123456);  // in no table: kept exactly
  const Bytes bytes = EncodeBmp(converted);
  EXPECT_EQ(Field32(bytes, 30), 0u);   // BI_RGB
  EXPECT_EQ(Field16(bytes, 28), 24u);  // every colour exact
  EXPECT_EQ(Field32(bytes, 34), 24u);  // 2 rows of 12 bytes
  EXPECT_EQ(Field32(bytes, 46), 0u);   // no table
  EXPECT_EQ(Field32(bytes, 50), 0u);   // biClrImportant after a write
  EXPECT_EQ(Field32(bytes, 38), 99u);  // resolution as read
  // Neither masks nor a table are written, so the pixels start right after the 14-byte file header
  // and the 40-byte info header.
  EXPECT_EQ(Field32(bytes, 10), 54u);
  EXPECT_EQ(ReadBmp(bytes).Pixel(0, 0), 0x123456u);
  EXPECT_TRUE(SamePixels(ReadBmp(bytes), converted));
  EXPECT_EQ(EncodeBmp(original), RunLength8File());  // the slot copy is untouched
}

// The longer headers carry the masks inside themselves. With a 40-byte header they have to follow
// it, and only red, green and blue are written: 14 + 40 + 12 = 66 is where the pixels start, and
// two 16-bit pixels end the file at 70. The fourth mask, 0x8000, is dropped.
TEST(EncodeBmp, LongHeadersAreWrittenBackAs40Bytes) {
  for (const std::uint32_t size : {108u, 124u}) {
    SCOPED_TRACE(size);
    const Bitmap picture = ReadBmp(MakeBmp({.size = size,
                                            .width = 2,
                                            .height = 1,
                                            .bitsPerPixel = 16,
                                            .compression = 3,
                                            .tail = Words({0x7C00, 0x03E0, 0x001F, 0x8000})},
                                           {}, {0x00, 0x7C, 0x1F, 0x00}));
    const Bytes bytes = EncodeBmp(picture);
    EXPECT_EQ(Field32(bytes, 14), 40u);
    EXPECT_EQ(Field32(bytes, 30), 3u);
    EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 66), Words({0x7C00, 0x03E0, 0x001F}));
    EXPECT_EQ(Field32(bytes, 10), 66u);
    EXPECT_EQ(bytes.size(), 70u);
    EXPECT_TRUE(SamePixels(ReadBmp(bytes), picture));
  }
}

TEST(EncodeBmp, SixteenEntryTableOfAn8BitFileStays16Entries) {
  std::vector<std::uint32_t> colours;
  Bytes table;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const Bytes entry = Table({i * 0x111111});
    table.insert(table.end(), entry.begin(), entry.end());
  }
  const Bytes file =
      MakeBmp({.width = 4, .height = 1, .bitsPerPixel = 8, .sizeImage = 4, .clrUsed = 16}, table,
              {0, 5, 10, 15});
  const Bytes bytes = EncodeBmp(ReadBmp(file));
  EXPECT_EQ(Field32(bytes, 46), 16u);
  // Sixteen entries of 4 bytes make 64, so the pixels start at 118. Filling the table up to 256
  // entries would move them and break the comparison below.
  EXPECT_EQ(Field32(bytes, 10), 14u + 40 + 64);
  EXPECT_EQ(bytes, file);  // an uncompressed file written as it was read
}

// A core header has 3-byte table entries and no compression or resolution fields, so equality here
// also shows that the picture remembers its header kind. 0xA0 holds the three pixels 1, 0, 1, and
// the row is padded to 4 bytes.
TEST(EncodeBmp, CoreHeaderPictureIsWrittenWithCoreHeader) {
  const Bytes file = MakeCoreBmp(3, 1, 1, {0, 0, 0, 255, 255, 255}, {0xA0, 0, 0, 0});
  EXPECT_EQ(EncodeBmp(ReadBmp(file)), file);
}

// A red mask of 0 replaces the whole set, although green 0x7 and blue 0x8 are not zero: 16 bits
// fall back to 5-6-5 and 32 bits to 8-8-8. Comparing the pixels after a second read shows that the
// first read decoded with the same defaults that were written.
TEST(EncodeBmp, ZeroRedMaskIsWrittenAsTheDefaults) {
  struct Case {
    std::uint16_t bits;
    Bytes masks;
  };
  for (const Case& c :
       {Case{16, Words({0xF800, 0x07E0, 0x001F})}, Case{32, Words({0xFF0000, 0xFF00, 0xFF})}}) {
    SCOPED_TRACE(c.bits);
    const Bitmap picture = ReadBmp(
        MakeBmp({.bitsPerPixel = c.bits, .compression = 3}, Words({0, 0x7, 0x8}), Bytes(4, 0x5A)));
    const Bytes bytes = EncodeBmp(picture);
    EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 66), c.masks);
    EXPECT_TRUE(SamePixels(ReadBmp(bytes), picture));
  }
}

TEST(EncodeBmp, KeepsRowOrderPaddingAndFieldsAsRead) {
  // Top-down 24-bit, 3 pixels a row (9 bytes, padded to 12), with a table
  // that a picture of this depth holds without using it.
  const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
  const Bytes file = MakeBmp({.width = 3,
                              .height = -2,
                              .sizeImage = 24,
                              .xPelsPerMeter = 3780,
                              .yPelsPerMeter = 3781,
                              .clrUsed = 1,
                              .clrImportant = 1},
                             Table({0x123456}), rows);
  const Bitmap picture = ReadBmp(file);
  EXPECT_EQ(EncodeBmp(picture), file);
  Bitmap changed = picture;
  changed.SetPixel(0, 0, 0x010203);  // the same colour: still a write
  const Bytes bytes = EncodeBmp(changed);
  EXPECT_EQ(Field32(bytes, 50), 0u);
  // The first 50 bytes end just before biClrImportant, so a write to a 24-bit picture resets that
  // field and leaves the negative height, the resolution, the table count and the data offset as
  // read.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 50), Bytes(file.begin(), file.begin() + 50));
}

}  // namespace
}  // namespace velmira
