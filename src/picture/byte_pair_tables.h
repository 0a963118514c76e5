#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmira {

// Channel tables composed two bytes at a time: one 16-bit lookup maps two
// neighbouring channel bytes, so a pixel costs half the lookups and the rows
// are read and written eight bytes at a time. Worth its 65536-entry tables
// only over large pictures, where a processor without byte permutes (and
// WebAssembly) is bound by the number of lookups.
class BytePairTables {
 public:
  using Tables = std::array<std::array<std::uint8_t, 256>, 3>;

  // For pixels of bytesPerPixel (3 or 4) bytes stored blue, green, red
  // (and a fourth byte, kept): tables[0] red, tables[1] green, tables[2] blue.
  BytePairTables(const Tables& tables, int bytesPerPixel);

  // Maps the pixels that fill whole eight-byte words, from one place to
  // another or in place (from == to; other overlaps are not allowed), and
  // returns how many that was: the few after them are left to the caller.
  std::size_t MapWholeWords(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) const;

  // Whether the way works here: the words are read little-endian.
  static bool Available();

 private:
  std::size_t Map24(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) const;
  std::size_t Map32(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) const;

  int step_;
  // 24-bit: blue-green, red-blue and green-red pairs; 32-bit: blue-green
  // and red-fourth (the fourth byte kept).
  std::vector<std::uint16_t> pairs_;
};

}  // namespace velmira
