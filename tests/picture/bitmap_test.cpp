#include "picture/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace velmira {
namespace {

BitmapFormat Paletted(int bits, std::vector<ColorWord> table) {
  BitmapFormat format;
  format.bitsPerPixel = bits;
  format.colourTable = std::move(table);
  return format;
}

BitmapFormat BitFields(int bits, BitMasks masks) {
  BitmapFormat format;
  format.bitsPerPixel = bits;
  format.coding = PixelCoding::BitFields;
  format.masks = masks;
  return format;
}

TEST(Bitmap, DefaultIsEmpty) {
  const Bitmap picture;
  EXPECT_TRUE(picture.IsEmpty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_EQ(Bitmap(0, 5, BitmapFormat{}).Height(), 0);
}

TEST(Bitmap, CopiesAreIndependent) {
  Bitmap first(2, 2, BitmapFormat{});
  first.SetPixel(1, 1, 0x123456);
  Bitmap second = first;
  second.SetPixel(1, 1, 0xABCDEF);
  first.SetPixel(0, 0, 0x000001);
  EXPECT_EQ(first.Pixel(1, 1), 0x123456u);
  EXPECT_EQ(first.Pixel(0, 0), 0x000001u);
  EXPECT_EQ(second.Pixel(1, 1), 0xABCDEFu);
  EXPECT_EQ(second.Pixel(0, 0), 0u);
  Bitmap third = second;
  third.ApplyChannelTables({}, 4);  // every channel to 0
  EXPECT_EQ(second.Pixel(1, 1), 0xABCDEFu);
  EXPECT_EQ(third.Pixel(1, 1), 0u);
}

TEST(Bitmap, TopRowIsZeroInEitherStorageOrder) {
  for (const bool topDown : {false, true}) {
    BitmapFormat format;
    format.topDown = topDown;
    Bitmap picture(1, 2, format);
    picture.SetPixel(0, 0, 0x0000FF);
    const std::size_t stored = topDown ? 0 : 4;  // rows of 4 bytes
    EXPECT_EQ(picture.StoredRows()[stored + 2], 0xFF) << topDown;
  }
}

TEST(Bitmap, WritesStoreExactlyOrTheNearestColourTheFormatHolds) {
  struct Case {
    const char* name;
    BitmapFormat format;
    ColorWord written;
    ColorWord read;
  };
  const std::vector<ColorWord> table = {0x000000, 0xFFFFFF, 0x0000F0, 0x00F000};
  const Case cases[] = {
      {"24-bit is exact", BitmapFormat{}, 0xFF123456, 0x123456},
      {"32-bit is exact", Paletted(32, {}), 0x010203, 0x010203},
      {"5-5-5 rounds each channel", Paletted(16, {}), 0x0A0B0C, 0x080808},
      {"5-5-5 keeps full channels", Paletted(16, {}), 0xFF00FF, 0xFF00FF},
      {"5-6-5 keeps green's sixth bit", BitFields(16, {0xF800, 0x07E0, 0x001F}), 0x000400,
       0x000400},
      {"10-bit channels", BitFields(32, {0x3FF00000, 0x000FFC00, 0x000003FF}), 0x807F01, 0x807F01},
      {"8-bit takes the nearest table colour", Paletted(8, table), 0x0000C0, 0x0000F0},
      {"4-bit takes the nearest table colour", Paletted(4, table), 0x10E010, 0x00F000},
      {"1-bit takes the nearest table colour", Paletted(1, {0x000000, 0xFFFFFF}), 0x808080,
       0xFFFFFF},
      {"a tie goes to the lower index", Paletted(8, {0x000000, 0x000002}), 0x000001, 0x000000},
      {"only entries a 1-bit pixel can index", Paletted(1, {0xFFFFFF, 0x000000, 0x0000FF}),
       0x0000FF, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap picture(3, 1, c.format);
    picture.SetPixel(1, 0, c.written);
    EXPECT_EQ(picture.Pixel(1, 0), c.read);
    EXPECT_EQ(picture.Pixel(0, 0), picture.Pixel(2, 0));  // neighbours untouched
    EXPECT_TRUE(picture.PixelWritten());
    EXPECT_EQ(picture.Format().colourTable, c.format.colourTable);
  }
}

TEST(Bitmap, WritesKeepBitsOutsideTheChannels) {
  // The fourth byte of a 32-bit pixel and the alpha bit of a 1-5-5-5 pixel.
  Bitmap rgb32(1, 1, Paletted(32, {}), {1, 2, 3, 0x77}, nullptr);
  rgb32.SetPixel(0, 0, 0x445566);
  EXPECT_EQ(rgb32.StoredRows()[3], 0x77);
  Bitmap alpha16(1, 1, BitFields(16, {0x7C00, 0x03E0, 0x001F}), {0, 0x80, 0, 0}, nullptr);
  alpha16.SetPixel(0, 0, 0xFFFFFF);
  EXPECT_EQ(alpha16.StoredRows()[1], 0xFF);
}

TEST(Bitmap, RereadingAWrittenColourIsStable) {
  // Writing what was read changes no stored bits, in every narrow format.
  const BitmapFormat formats[] = {Paletted(16, {}), BitFields(16, {0xF800, 0x07E0, 0x001F}),
                                  BitFields(16, {0x0F00, 0x00F0, 0x000F}),
                                  BitFields(32, {0x7F000000, 0x00FF0000, 0x0000007F})};
  for (const BitmapFormat& format : formats) {
    Bitmap picture(64, 1, format);
    for (int x = 0; x < 64; ++x) picture.SetPixel(x, 0, 0x010101u * static_cast<ColorWord>(x * 4));
    Bitmap again = picture;
    for (int x = 0; x < 64; ++x) again.SetPixel(x, 0, picture.Pixel(x, 0));
    EXPECT_TRUE(std::equal(picture.StoredRows().begin(), picture.StoredRows().end(),
                           again.StoredRows().begin()));
  }
}

TEST(Bitmap, PixelsOutsideThePictureAreRefused) {
  Bitmap picture(2, 2, BitmapFormat{});
  EXPECT_THROW(picture.Pixel(2, 0), std::out_of_range);
  EXPECT_THROW(picture.Pixel(0, -1), std::out_of_range);
  EXPECT_THROW(picture.SetPixel(-1, 0, 0), std::out_of_range);
}

}  // namespace
}  // namespace velmira
