#include "picture/bmp_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bmp_file_builder.h"
#include "picture/picture_failures.h"

namespace velmira {
namespace {

using test::InfoHeaderFields;
using test::MakeBmp;
using test::MakeCoreBmp;
using test::Table;
using test::Words;
using Bytes = std::vector<std::uint8_t>;

constexpr ColorWord kRed = 0x0000FF;
constexpr ColorWord kGreen = 0x00FF00;
constexpr ColorWord kBlue = 0xFF0000;
constexpr ColorWord kWhite = 0xFFFFFF;

Bytes Header24(std::int32_t width, std::int32_t height) {
  return MakeBmp({.width = width, .height = height}, {}, {});
}

std::vector<ColorWord> RowOf(const Bitmap& picture, int y) {
  std::vector<ColorWord> row;
  for (int x = 0; x < picture.Width(); ++x) row.push_back(picture.Pixel(x, y));
  return row;
}

TEST(ReadBmp, EmptyFileGivesEmptyPicture) {
  const Bitmap picture = ReadBmp(Bytes{});
  EXPECT_TRUE(picture.IsEmpty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
}

enum class Refusal { Read, Invalid };

struct RefusedCase {
  std::string name;
  Bytes bytes;
  Refusal refusal;
};

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<RefusedCase> RefusedCases() {
  const Bytes valid = MakeBmp({.width = 2, .height = 2}, {}, Bytes(16, 0));
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I',  'F',  0, 1,
                      1,    0,    0,    1,    0,    1,    0,   0,   0xFF, 0xD9, 0, 0};
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D',
                     'R',  0,   0,   0,   1,    0,    0,    0,    1, 8, 2, 0,    0,   0};
  const Bytes bitfields16 =
      MakeBmp({.bitsPerPixel = 16, .compression = 3}, Words({0xF800, 0x07E0, 0x001F}), Bytes(4, 0));
  return {
      {"one byte", {'B'}, Refusal::Read},
      {"ten bytes beginning with BM", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, Refusal::Read},
      {"thirteen bytes", Cut(valid, 13), Refusal::Read},
      {"ends inside the header size", Cut(valid, 16), Refusal::Read},
      {"ends inside the info header", Cut(valid, 40), Refusal::Read},
      {"ends inside the core header", Cut(MakeCoreBmp(1, 1, 24, {}, Bytes(4, 0)), 20),
       Refusal::Read},
      {"ends inside the masks", Cut(bitfields16, 14 + 40 + 8), Refusal::Read},
      {"ends inside the colour table",
       Cut(MakeBmp({.bitsPerPixel = 8, .clrUsed = 4}, Table({1, 2, 3, 4}), Bytes(4, 0)),
           14 + 40 + 10),
       Refusal::Read},
      {"table longer than the file",
       MakeBmp({.bitsPerPixel = 8, .clrUsed = 0xFFFFFFFF}, Table({1}), Bytes(4, 0)), Refusal::Read},
      {"JPEG data", jpeg, Refusal::Invalid},
      {"PNG data", png, Refusal::Invalid},
      {"BA signature", WithByte(valid, 1, 'A'), Refusal::Invalid},
      {"planes 0", MakeBmp({.planes = 0}, {}, Bytes(4, 0)), Refusal::Invalid},
      {"planes 2", MakeBmp({.planes = 2}, {}, Bytes(4, 0)), Refusal::Invalid},
      {"2 bits per pixel", MakeBmp({.bitsPerPixel = 2}, Table({0, 1, 2, 3}), Bytes(4, 0)),
       Refusal::Invalid},
      {"64 bits per pixel", MakeBmp({.bitsPerPixel = 64}, {}, Bytes(8, 0)), Refusal::Invalid},
      {"width 0", Header24(0, 1), Refusal::Invalid},
      {"height 0", Header24(1, 0), Refusal::Invalid},
      {"negative width", Header24(-1, 1), Refusal::Invalid},
      {"lowest height", Header24(1, INT32_MIN), Refusal::Invalid},
      {"JPEG compression", MakeBmp({.compression = 4}, {}, Bytes(4, 0)), Refusal::Invalid},
      {"PNG compression", MakeBmp({.compression = 5}, {}, Bytes(4, 0)), Refusal::Invalid},
      {"RLE8 at 24 bits", MakeBmp({.compression = 1}, {}, Bytes(4, 0)), Refusal::Invalid},
      {"RLE4 at 8 bits", MakeBmp({.bitsPerPixel = 8, .compression = 2}, Table({0}), {0, 1}),
       Refusal::Invalid},
      {"RLE8 top-down",
       MakeBmp({.height = -1, .bitsPerPixel = 8, .compression = 1}, Table({0}), {0, 1}),
       Refusal::Invalid},
      {"bit fields at 24 bits",
       MakeBmp({.compression = 3}, Words({0xFF0000, 0xFF00, 0xFF}), Bytes(4, 0)), Refusal::Invalid},
      {"mask with a gap",
       MakeBmp({.bitsPerPixel = 16, .compression = 3}, Words({0xF0F0, 0x0F00, 0x000F}),
               Bytes(4, 0)),
       Refusal::Invalid},
      {"mask beyond 16 bits",
       MakeBmp({.bitsPerPixel = 16, .compression = 3}, Words({0x1F0000, 0x07E0, 0x001F}),
               Bytes(4, 0)),
       Refusal::Invalid},
      {"header size 8", MakeBmp({.size = 8}, {}, Bytes(4, 0)), Refusal::Invalid},
      // A few bytes may not claim more than 1 GiB of pixels.
      {"over a gigabyte claimed", Header24(32768, 16384), Refusal::Invalid},
      {"largest claim", Header24(INT32_MAX, INT32_MAX), Refusal::Invalid},
  };
}

TEST(ReadBmp, RefusesWithTheMessageOfEachCase) {
  for (const RefusedCase& c : RefusedCases()) {
    SCOPED_TRACE(c.name);
    try {
      ReadBmp(c.bytes);
      ADD_FAILURE() << "read without failure";
    } catch (const EReadError& failure) {
      EXPECT_EQ(c.refusal, Refusal::Read);
      EXPECT_EQ(failure.message(), "ストリームからの読み取りエラー");
    } catch (const EInvalidGraphic& failure) {
      EXPECT_EQ(c.refusal, Refusal::Invalid);
      EXPECT_EQ(failure.message(), "ビットマップ画像が無効です");
    }
  }
}

TEST(ReadBmp, LargePicturesLoadEvenFromCutShortFiles) {
  const Bitmap photo = ReadBmp(Header24(2000, 1500));
  EXPECT_EQ(photo.Width(), 2000);
  EXPECT_EQ(photo.Height(), 1500);
  EXPECT_EQ(photo.Pixel(1999, 1499), 0u);
}

// Each case is a 2 x 2 picture, rows stored bottom-up unless said otherwise.
struct DecodeCase {
  std::string name;
  Bytes file;
  std::vector<ColorWord> top;
  std::vector<ColorWord> bottom;
};

std::vector<DecodeCase> DecodeCases() {
  const Bytes rows24 = {0,   0, 255, 0,   255, 0,   0, 0,   // bottom: red, green, padding
                        255, 0, 0,   255, 255, 255, 0, 0};  // top: blue, white, padding
  const Bytes words565 = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
  const std::vector<std::uint8_t> masks565 = Words({0xF800, 0x07E0, 0x001F});
  Bytes tail124 = Words({0xF800, 0x07E0, 0x001F, 0});
  return {
      {"24-bit bottom-up",
       MakeBmp({.width = 2, .height = 2}, {}, rows24),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"24-bit top-down",
       MakeBmp({.width = 2, .height = -2}, {}, rows24),
       {kRed, kGreen},
       {kBlue, kWhite}},
      {"32-bit, fourth byte ignored",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 32}, {},
               {0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9, 1, 2, 3, 9}),
       {kBlue, 0x010203},
       {kRed, kGreen}},
      {"32-bit bit fields with 10-bit channels",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 32, .compression = 3},
               Words({0x3FF00000, 0x000FFC00, 0x000003FF}),
               Words({0x3FF00000, 0x000FFC00, 0x000003FF, 0x20080200})),
       {kBlue, 0x808080},
       {kRed, kGreen}},
      {"16-bit 5-5-5",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 16}, {},
               {0x00, 0x7C, 0xE0, 0x03, 0x01, 0x00, 0xFF, 0x7F}),
       {0x080000, kWhite},
       {kRed, kGreen}},
      {"16-bit 5-6-5 bit fields",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 16, .compression = 3}, masks565, words565),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"bit fields with a zero red mask mean 5-6-5",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 16, .compression = 3}, Words({0, 0, 0}),
               words565),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"124-byte header holds the masks",
       MakeBmp({.size = 124,
                .width = 2,
                .height = 2,
                .bitsPerPixel = 16,
                .compression = 3,
                .tail = tail124},
               {}, words565),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"108-byte header, masks unused without bit fields",
       MakeBmp({.size = 108, .width = 2, .height = 2, .tail = Words({0xFF, 0xFF00, 0xFF0000})}, {},
               rows24),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"16-byte header of OS/2 2.x",
       MakeBmp({.size = 16, .width = 2, .height = 2}, {}, rows24),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"8-bit, index past the table reads black",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 8, .clrUsed = 3},
               Table({kRed, kGreen, kBlue}), {0, 1, 0, 0, 2, 7, 0, 0}),
       {kBlue, 0},
       {kRed, kGreen}},
      {"4-bit, left pixel in the high nibble",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 4, .clrUsed = 4},
               Table({kRed, kGreen, kBlue, kWhite}), {0x01, 0, 0, 0, 0x23, 0, 0, 0}),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"1-bit, full table when biClrUsed is 0",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 1}, Table({kRed, kWhite}),
               {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
       {kWhite, kRed},
       {kRed, kWhite}},
      {"core header with 3-byte table entries",
       MakeCoreBmp(2, 2, 1, {0, 0, 255, 255, 0, 0}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
       {kBlue, kRed},
       {kRed, kBlue}},
      {"core header at 24 bits",
       MakeCoreBmp(2, 2, 24, {}, rows24),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"gap before the pixels honoured",
       MakeBmp({.width = 2, .height = 2}, Bytes(6, 0xEE), rows24, 14 + 40 + 6),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"offset inside the headers: pixels follow the table",
       MakeBmp({.width = 2, .height = 2}, {}, rows24, 0),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"offset past the end: pixels follow the table",
       MakeBmp({.width = 2, .height = 2}, {}, rows24, 5000),
       {kBlue, kWhite},
       {kRed, kGreen}},
      {"cut-short array: missing pixels are black",
       MakeBmp({.width = 2, .height = 2}, {}, {0, 0, 255, 0, 255}),
       {0, 0},
       {kRed, kGreen}},
      {"cut-short paletted array: missing pixels are table colour 0",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 8, .clrUsed = 2}, Table({kBlue, kRed}),
               {1}),
       {kBlue, kBlue},
       {kRed, kBlue}},
  };
}

TEST(ReadBmp, DecodesEveryLayout) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    const Bitmap picture = ReadBmp(c.file);
    ASSERT_EQ(picture.Width(), 2);
    ASSERT_EQ(picture.Height(), 2);
    EXPECT_EQ(RowOf(picture, 0), c.top);
    EXPECT_EQ(RowOf(picture, 1), c.bottom);
  }
}

TEST(ReadBmp, KeepsWhatTheWriterNeeds) {
  const Bitmap picture = ReadBmp(MakeBmp({.size = 108,
                                          .width = 3,
                                          .height = -2,
                                          .bitsPerPixel = 16,
                                          .compression = 3,
                                          .xPelsPerMeter = 2835,
                                          .yPelsPerMeter = -7,
                                          .clrUsed = 2,
                                          .clrImportant = 1,
                                          .tail = Words({0x7C00, 0x03E0, 0x001F})},
                                         Table({kRed, kGreen}), Bytes(16, 0)));
  const BitmapFormat& format = picture.Format();
  EXPECT_EQ(format.bitsPerPixel, 16);
  EXPECT_EQ(format.coding, PixelCoding::BitFields);
  EXPECT_EQ(format.masks, (BitMasks{0x7C00, 0x03E0, 0x001F}));
  EXPECT_EQ(format.colourTable, (std::vector<ColorWord>{kRed, kGreen}));
  EXPECT_TRUE(format.topDown);
  EXPECT_FALSE(format.coreHeader);
  EXPECT_EQ(format.xPelsPerMeter, 2835);
  EXPECT_EQ(format.yPelsPerMeter, -7);
  EXPECT_EQ(format.clrUsed, 2u);
  EXPECT_EQ(format.clrImportant, 1u);
  EXPECT_FALSE(picture.PixelWritten());
  EXPECT_EQ(picture.RunLengthFile(), nullptr);
}

TEST(ReadBmp, KeepsTheFirst256OfALongerTable) {
  Bytes table;
  for (std::uint32_t i = 0; i < 300; ++i) {
    const Bytes entry = Table({i % 256 == 7 ? kGreen : i});
    table.insert(table.end(), entry.begin(), entry.end());
  }
  const Bitmap picture = ReadBmp(MakeBmp({.bitsPerPixel = 8, .clrUsed = 300}, table, {7, 0, 0, 0}));
  EXPECT_EQ(picture.Format().colourTable.size(), 256u);
  EXPECT_EQ(picture.Pixel(0, 0), kGreen);  // the pixels follow all 300 entries
}

// Run-length pictures: 6 x 3, table index i is colour i, biSizeImage the
// data size (the data is read only that far).
Bitmap ReadRunLength(int bits, const Bytes& data) {
  Bytes table;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const Bytes entry = Table({i});
    table.insert(table.end(), entry.begin(), entry.end());
  }
  return ReadBmp(MakeBmp({.width = 6,
                          .height = 3,
                          .bitsPerPixel = static_cast<std::uint16_t>(bits),
                          .compression = bits == 8 ? 1u : 2u,
                          .sizeImage = static_cast<std::uint32_t>(data.size()),
                          .clrUsed = 16},
                         table, data));
}

std::vector<std::vector<ColorWord>> Rows(const Bitmap& picture) {
  std::vector<std::vector<ColorWord>> rows;
  for (int y = 0; y < picture.Height(); ++y) rows.push_back(RowOf(picture, y));
  return rows;
}

TEST(ReadBmp, DecodesRunLength8WithEveryEscape) {
  const Bytes data = {
      2, 5,              // two of 5
      0, 3, 1, 2, 3, 0,  // absolute run of 3, padded to 16 bits
      0, 0,              // end of line
      0, 2, 1, 0,        // delta: one right
      9, 4,              // run cut at the right edge, not wrapped
      0, 0,              // end of line
      0, 4, 6, 7, 8, 9,  // absolute run of 4, no padding
      0, 1,              // end of picture
      3, 3,              // never read
  };
  EXPECT_EQ(Rows(ReadRunLength(8, data)),
            (std::vector<std::vector<ColorWord>>{
                {6, 7, 8, 9, 0, 0}, {0, 4, 4, 4, 4, 4}, {5, 5, 1, 2, 3, 0}}));
}

TEST(ReadBmp, DecodesRunLength4WithEveryEscape) {
  const Bytes data = {
      5, 0x12,                       // 1 2 1 2 1
      0, 0,                          // end of line
      0, 5,    0x34, 0x56, 0x70, 0,  // absolute run of 5 nibbles: 3 bytes and padding
      0, 2,    0,    1,              // delta: one line up
      3, 0x9A,                       // 9 A 9 from x = 5, cut at the edge
  };
  EXPECT_EQ(Rows(ReadRunLength(4, data)),
            (std::vector<std::vector<ColorWord>>{
                {0, 0, 0, 0, 0, 9}, {3, 4, 5, 6, 7, 0}, {1, 2, 1, 2, 1, 0}}));
}

TEST(ReadBmp, RunLengthDataEndingEarlyOrRunningPastTheTopIsCut) {
  // Ends inside an absolute run, and a delta jumps above the picture.
  EXPECT_EQ(Rows(ReadRunLength(8, {1, 1, 0, 5, 2, 3})),
            (std::vector<std::vector<ColorWord>>{
                {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0}}));
  EXPECT_EQ(Rows(ReadRunLength(8, {0, 2, 0, 200, 4, 4})),
            (std::vector<std::vector<ColorWord>>(3, std::vector<ColorWord>(6, 0))));
}

TEST(ReadBmp, RunLengthPictureKeepsItsFile) {
  const Bytes file = MakeBmp(
      {.width = 2, .height = 1, .bitsPerPixel = 8, .compression = 1, .sizeImage = 4, .clrUsed = 2},
      Table({kRed, kBlue}), {2, 1, 0, 1});
  const Bitmap picture = ReadBmp(file);
  ASSERT_NE(picture.RunLengthFile(), nullptr);
  EXPECT_EQ(*picture.RunLengthFile(), file);
  EXPECT_EQ(picture.Format().coding, PixelCoding::RunLength);
  EXPECT_EQ(RowOf(picture, 0), (std::vector<ColorWord>{kBlue, kBlue}));
}

// Bytes built into the program are read in place; writes go to a copy.
TEST(ReadConstantBmp, ReadsPixelsInPlaceAndCopiesThemOnlyOnWrite) {
  const Bytes file = MakeBmp({.width = 2, .height = 2}, {},
                             {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
  const Bytes before = file;
  const Bitmap picture = ReadConstantBmp(file);
  EXPECT_EQ(picture.StoredRows().data(), file.data() + 54);
  EXPECT_EQ(Rows(picture), Rows(ReadBmp(file)));

  Bitmap written = picture;
  written.SetPixel(0, 0, kGreen);
  Bitmap converted = picture;
  std::array<std::array<std::uint8_t, 256>, 3> tables{};
  converted.ApplyChannelTables(tables, 4);
  EXPECT_EQ(written.Pixel(0, 0), kGreen);
  EXPECT_EQ(converted.Pixel(1, 1), 0u);
  EXPECT_EQ(Rows(picture), Rows(ReadBmp(file)));
  EXPECT_EQ(file, before);

  // Run-length data is decoded into rows of its own, as always.
  const Bytes runLength = MakeBmp(
      {.width = 2, .height = 1, .bitsPerPixel = 8, .compression = 1, .sizeImage = 4, .clrUsed = 2},
      Table({kRed, kBlue}), {2, 1, 0, 1});
  EXPECT_EQ(RowOf(ReadConstantBmp(runLength), 0), (std::vector<ColorWord>{kBlue, kBlue}));
}

}  // namespace
}  // namespace velmira
