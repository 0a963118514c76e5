// The bulk operations of Bitmap against the one-pixel-at-a-time path, in
// every pixel format.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bmp_file_builder.h"
#include "picture/bitmap.h"
#include "picture/bmp_reader.h"

namespace velmira {
namespace {

using Tables = std::array<std::array<std::uint8_t, 256>, 3>;
using Failing = std::array<std::array<bool, 256>, 3>;

struct FormatCase {
  std::string name;
  BitmapFormat format;
};

BitmapFormat Format(int bits, PixelCoding coding = PixelCoding::Uncompressed, BitMasks masks = {},
                    int tableSize = 0, bool topDown = false) {
  BitmapFormat format;
  format.bitsPerPixel = bits;
  format.coding = coding;
  format.masks = masks;
  format.topDown = topDown;
  std::mt19937 random(static_cast<unsigned>(bits * 31 + tableSize));
  for (int i = 0; i < tableSize; ++i) format.colourTable.push_back(random() & 0xFFFFFF);
  return format;
}

std::vector<FormatCase> FormatCases() {
  const auto fields = PixelCoding::BitFields;
  return {
      {"24-bit", Format(24)},
      {"24-bit top-down", Format(24, PixelCoding::Uncompressed, {}, 0, true)},
      {"32-bit", Format(32)},
      {"32-bit bit fields 8-8-8", Format(32, fields, {0xFF0000, 0xFF00, 0xFF})},
      {"32-bit bit fields in other bytes", Format(32, fields, {0xFF, 0xFF00, 0xFF000000})},
      {"32-bit bit fields 10-10-10", Format(32, fields, {0x3FF00000, 0xFFC00, 0x3FF})},
      {"32-bit bit fields 20-bit red", Format(32, fields, {0xFFFFF000, 0xF00, 0xFF})},
      {"16-bit 5-5-5", Format(16)},
      {"16-bit 5-6-5", Format(16, fields, {0xF800, 0x07E0, 0x001F})},
      {"16-bit 4-4-4 with alpha", Format(16, fields, {0x0F00, 0x00F0, 0x000F})},
      {"16-bit 8-8-0", Format(16, fields, {0xFF00, 0x00FF, 0})},
      {"8-bit, 256 entries", Format(8, PixelCoding::Uncompressed, {}, 256)},
      {"8-bit, 20 entries", Format(8, PixelCoding::Uncompressed, {}, 20, true)},
      {"4-bit", Format(4, PixelCoding::Uncompressed, {}, 16)},
      {"4-bit, 5 entries", Format(4, PixelCoding::Uncompressed, {}, 5)},
      {"1-bit", Format(1, PixelCoding::Uncompressed, {}, 2)},
  };
}

Bitmap RandomPicture(int width, int height, const BitmapFormat& format, unsigned seed) {
  std::mt19937 random(seed);
  PixelRows rows(static_cast<std::size_t>(RowStrideFor(width, format.bitsPerPixel) * height));
  for (auto& byte : rows) byte = static_cast<std::uint8_t>(random());
  return Bitmap(width, height, format, std::move(rows), nullptr);
}

// A run-length file of random runs and absolute runs, read back.
Bitmap RandomRunLengthPicture(int bits, unsigned seed) {
  std::mt19937 random(seed);
  const int width = 9;
  const int height = 6;
  std::vector<std::uint8_t> data;
  for (int line = 0; line < height; ++line) {
    for (int x = 0; x < width;) {
      const int count = 1 + static_cast<int>(random() % 4);
      if (random() % 2 == 0) {
        data.insert(data.end(),
                    {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(random())});
      } else {
        const int absolute = count + 2;  // 3..6 pixels
        const int bytes = bits == 8 ? absolute : (absolute + 1) / 2;
        data.insert(data.end(), {0, static_cast<std::uint8_t>(absolute)});
        for (int i = 0; i < bytes + bytes % 2; ++i)
          data.push_back(static_cast<std::uint8_t>(random()));
        x += absolute;
        continue;
      }
      x += count;
    }
    data.insert(data.end(), {0, 0});
  }
  std::vector<std::uint8_t> table;
  for (int i = 0; i < 1 << bits; ++i) {
    const auto entry = test::Table({static_cast<std::uint32_t>(random() & 0xFFFFFF)});
    table.insert(table.end(), entry.begin(), entry.end());
  }
  return ReadBmp(test::MakeBmp({.width = width,
                                .height = height,
                                .bitsPerPixel = static_cast<std::uint16_t>(bits),
                                .compression = bits == 8 ? 1u : 2u},
                               table, data));
}

Tables RandomTables(unsigned seed) {
  std::mt19937 random(seed);
  Tables tables;
  for (auto& table : tables) {
    for (auto& value : table) value = static_cast<std::uint8_t>(random());
  }
  return tables;
}

void ConvertOneByOne(Bitmap& picture, const Tables& tables, std::int64_t count) {
  std::int64_t done = 0;
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      if (done++ >= count) return;
      const Channels c = SplitColor(picture.Pixel(x, y));
      picture.SetPixel(x, y,
                       PackColor(tables[0][static_cast<std::size_t>(c.red)],
                                 tables[1][static_cast<std::size_t>(c.green)],
                                 tables[2][static_cast<std::size_t>(c.blue)]));
    }
  }
}

std::int64_t FirstOneByOne(const Bitmap& picture, const Failing& failing) {
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      const Channels c = SplitColor(picture.Pixel(x, y));
      if (failing[0][static_cast<std::size_t>(c.red)] ||
          failing[1][static_cast<std::size_t>(c.green)] ||
          failing[2][static_cast<std::size_t>(c.blue)]) {
        return std::int64_t{x} * picture.Height() + y;
      }
    }
  }
  return -1;
}

bool SameStoredRows(const Bitmap& a, const Bitmap& b) {
  return std::ranges::equal(a.StoredRows(), b.StoredRows());
}

// Counts that stop at the start, inside the first column, in the middle of
// a later column, just before the end, at the end and beyond it.
std::vector<std::int64_t> Counts(const Bitmap& picture) {
  const std::int64_t h = picture.Height();
  const std::int64_t total = h * picture.Width();
  return {1, h - 1, 2 * h + 3, total / 2, total - 1, total, total + 10};
}

void ExpectBulkMatchesOneByOne(const Bitmap& picture, unsigned seed) {
  const Tables tables = RandomTables(seed);
  for (const std::int64_t count : Counts(picture)) {
    SCOPED_TRACE(count);
    Bitmap bulk = picture;
    bulk.ApplyChannelTables(tables, count);
    Bitmap single = picture;
    ConvertOneByOne(single, tables, count);
    EXPECT_TRUE(SameStoredRows(bulk, single));
    EXPECT_TRUE(bulk.PixelWritten());
  }
  Bitmap untouched = picture;
  untouched.ApplyChannelTables(tables, 0);
  EXPECT_TRUE(SameStoredRows(untouched, picture));
  EXPECT_FALSE(untouched.PixelWritten());
}

void ExpectFirstMatchMatchesOneByOne(const Bitmap& picture, unsigned seed) {
  std::mt19937 random(seed);
  Failing none{};
  EXPECT_EQ(picture.FirstPixelMatching(none), -1);
  Failing all;
  for (auto& channel : all) channel.fill(true);
  EXPECT_EQ(picture.FirstPixelMatching(all), 0);
  for (const unsigned rarity : {5u, 40u, 400u}) {
    Failing some{};
    for (auto& channel : some) {
      for (auto& value : channel) value = random() % rarity == 0;
    }
    EXPECT_EQ(picture.FirstPixelMatching(some), FirstOneByOne(picture, some)) << rarity;
  }
  // Only the colour of one pixel in the middle of a column fails.
  const int x = picture.Width() / 2;
  const int y = picture.Height() / 2;
  const Channels c = SplitColor(picture.Pixel(x, y));
  Failing one{};
  one[1][static_cast<std::size_t>(c.green)] = true;
  EXPECT_EQ(picture.FirstPixelMatching(one), FirstOneByOne(picture, one));
}

TEST(BitmapBulk, ChannelTablesMatchOnePixelAtATimeInEveryFormat) {
  unsigned seed = 1;
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    ExpectBulkMatchesOneByOne(RandomPicture(7, 5, c.format, seed), seed);
    ++seed;
  }
  for (const int bits : {8, 4}) {
    SCOPED_TRACE(bits == 8 ? "RLE8" : "RLE4");
    const Bitmap picture = RandomRunLengthPicture(bits, seed);
    ASSERT_EQ(picture.Format().coding, PixelCoding::RunLength);
    ExpectBulkMatchesOneByOne(picture, seed++);
  }
}

TEST(BitmapBulk, FirstMatchingPixelAgreesWithOnePixelAtATimeInEveryFormat) {
  unsigned seed = 100;
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    ExpectFirstMatchMatchesOneByOne(RandomPicture(7, 5, c.format, seed), seed);
    ++seed;
  }
  for (const int bits : {8, 4}) {
    ExpectFirstMatchMatchesOneByOne(RandomRunLengthPicture(bits, seed), seed);
    ++seed;
  }
}

// Large enough to be split between two threads.
TEST(BitmapBulk, LargePicturesSplitAcrossThreadsGiveTheSameResult) {
  const FormatCase cases[] = {
      {"24-bit", Format(24)},
      {"16-bit 5-6-5", Format(16, PixelCoding::BitFields, {0xF800, 0x07E0, 0x001F})},
      {"4-bit", Format(4, PixelCoding::Uncompressed, {}, 16, true)}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap picture = RandomPicture(301, 259, c.format, 7);
    const Tables tables = RandomTables(8);
    const std::int64_t count = 150 * 259 + 77;
    Bitmap bulk = picture;
    bulk.ApplyChannelTables(tables, count);
    Bitmap single = picture;
    ConvertOneByOne(single, tables, count);
    EXPECT_TRUE(SameStoredRows(bulk, single));
    ExpectFirstMatchMatchesOneByOne(picture, 9);
  }
}

TEST(BitmapBulk, EmptyPictureHasNoMatchAndConvertsNothing) {
  Bitmap empty;
  Tables tables{};
  empty.ApplyChannelTables(tables, 10);
  EXPECT_FALSE(empty.PixelWritten());
  Failing all;
  for (auto& channel : all) channel.fill(true);
  EXPECT_EQ(empty.FirstPixelMatching(all), -1);
}

}  // namespace
}  // namespace velmira
