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

}  // namespace

bool BytePairTables::Available() {
  return std::endian::native == std::endian::little;
}

BytePairTables::BytePairTables(const Tables& tables, int bytesPerPixel)
    : step_(bytesPerPixel), pairs_(kPairs * (bytesPerPixel == 3 ? 3 : 2)) {
  const auto& [red, green, blue] = tables;
  FillPairs(pairs_.data(), blue, &green);
  if (step_ == 3) {
    FillPairs(pairs_.data() + kPairs, red, &blue);
    FillPairs(pairs_.data() + 2 * kPairs, green, &red);
  } else {
    FillPairs(pairs_.data() + kPairs, red, nullptr);
  }
}

std::size_t BytePairTables::MapWholeWords(const std::uint8_t* from, std::uint8_t* to,
                                          std::size_t pixels) const {
  return step_ == 3 ? Map24(from, to, pixels) : Map32(from, to, pixels);
}

// Eight pixels are three words: BG RB GR BG | RB GR BG RB | GR BG RB GR.
std::size_t BytePairTables::Map24(const std::uint8_t* from, std::uint8_t* to,
                                  std::size_t pixels) const {
  const std::uint16_t* bg = pairs_.data();
  const std::uint16_t* rb = bg + kPairs;
  const std::uint16_t* gr = rb + kPairs;
  std::size_t done = 0;
  for (; done + 8 <= pixels; done += 8, from += 24, to += 24) {
    const std::uint64_t a = LoadWord(from);
    const std::uint64_t b = LoadWord(from + 8);
    const std::uint64_t c = LoadWord(from + 16);
    StoreWord(to, MapWord(a, bg, rb, gr, bg));
    StoreWord(to + 8, MapWord(b, rb, gr, bg, rb));
    StoreWord(to + 16, MapWord(c, gr, bg, rb, gr));
  }
  return done;
}

// Two pixels are one word: BG RA BG RA.
std::size_t BytePairTables::Map32(const std::uint8_t* from, std::uint8_t* to,
                                  std::size_t pixels) const {
  const std::uint16_t* bg = pairs_.data();
  const std::uint16_t* ra = bg + kPairs;
  std::size_t done = 0;
  for (; done + 2 <= pixels; done += 2, from += 8, to += 8) {
    StoreWord(to, MapWord(LoadWord(from), bg, ra, bg, ra));
  }
  return done;
}

}  // namespace velmira
