#include "picture/byte_pair_tables.h"

#include <bit>
#include <cstring>

namespace velmira {
namespace {

constexpr std::size_t kPairs = 65536;

// The pair table whose low byte goes through `low` and whose high byte
// through `high`, or is kept where `high` is null.
void FillPairs(std::uint16_t* pairs, const std::array<std::uint8_t, 256>& low,
               const std::array<std::uint8_t, 256>* high) {
  for (std::size_t h = 0; h < 256; ++h) {
    const auto upper = static_cast<std::uint16_t>((high ? (*high)[h] : h) << 8);
    for (std::size_t l = 0; l < 256; ++l) pairs[h << 8 | l] = upper | low[l];
  }
}

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

void StoreWord(std::uint8_t* p, std::uint64_t word) {
  std::memcpy(p, &word, sizeof word);
}

// The word's four 16-bit pairs, each through its own table.
std::uint64_t MapWord(std::uint64_t word, const std::uint16_t* first, const std::uint16_t* second,
                      const std::uint16_t* third, const std::uint16_t* fourth) {
  return std::uint64_t{first[word & 0xFFFF]} | std::uint64_t{second[(word >> 16) & 0xFFFF]} << 16 |
         std::uint64_t{third[(word >> 32) & 0xFFFF]} << 32 |
         std::uint64_t{fourth[word >> 48]} << 48;
}

void MapBytewise(std::uint8_t* p, std::size_t pixels, int step,
                 const BytePairTables::Tables& tables) {
  for (std::size_t i = 0; i < pixels; ++i, p += step) {
    p[0] = tables[2][p[0]];
    p[1] = tables[1][p[1]];
    p[2] = tables[0][p[2]];
  }
}

}  // namespace

bool BytePairTables::Available() {
  return std::endian::native == std::endian::little;
}

BytePairTables::BytePairTables(const Tables& tables, int bytesPerPixel)
    : tables_(tables), step_(bytesPerPixel), pairs_(kPairs * (bytesPerPixel == 3 ? 3 : 2)) {
  const auto& [red, green, blue] = tables;
  FillPairs(pairs_.data(), blue, &green);
  if (step_ == 3) {
    FillPairs(pairs_.data() + kPairs, red, &blue);
    FillPairs(pairs_.data() + 2 * kPairs, green, &red);
  } else {
    FillPairs(pairs_.data() + kPairs, red, nullptr);
  }
}

void BytePairTables::Map(std::uint8_t* bytes, std::size_t pixels) const {
  if (step_ == 3) {
    Map24(bytes, pixels);
  } else {
    Map32(bytes, pixels);
  }
}

// Eight pixels are three words: BG RB GR BG | RB GR BG RB | GR BG RB GR.
void BytePairTables::Map24(std::uint8_t* p, std::size_t pixels) const {
  const std::uint16_t* bg = pairs_.data();
  const std::uint16_t* rb = bg + kPairs;
  const std::uint16_t* gr = rb + kPairs;
  std::size_t done = 0;
  for (; done + 8 <= pixels; done += 8, p += 24) {
    const std::uint64_t a = LoadWord(p);
    const std::uint64_t b = LoadWord(p + 8);
    const std::uint64_t c = LoadWord(p + 16);
    StoreWord(p, MapWord(a, bg, rb, gr, bg));
    StoreWord(p + 8, MapWord(b, rb, gr, bg, rb));
    StoreWord(p + 16, MapWord(c, gr, bg, rb, gr));
  }
  MapBytewise(p, pixels - done, 3, tables_);
}

// Two pixels are one word: BG RA BG RA.
void BytePairTables::Map32(std::uint8_t* p, std::size_t pixels) const {
  const std::uint16_t* bg = pairs_.data();
  const std::uint16_t* ra = bg + kPairs;
  std::size_t done = 0;
  for (; done + 2 <= pixels; done += 2, p += 8) StoreWord(p, MapWord(LoadWord(p), bg, ra, bg, ra));
  MapBytewise(p, pixels - done, 4, tables_);
}

}  // namespace velmira
