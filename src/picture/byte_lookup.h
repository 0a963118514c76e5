#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "picture/byte_pair_tables.h"

namespace velmira {

// The ways of mapping pixels' channel bytes through tables, each with the
// same result: byte by byte, two bytes a lookup through tables of pairs, and
// with AVX-512 VBMI byte permutes (64 bytes at a time).
enum class ByteLookupWay { Scalar, Pairs, Vbmi };
bool ProcessorCanDo(ByteLookupWay way);

// Maps the channel bytes of pixels stored blue, green, red (and a fourth
// byte, left as it is, when bytesPerPixel is 4) through one table per
// channel: tables[0] red, tables[1] green, tables[2] blue. What the way
// needs (tables of pairs) is made once, for all the rows it maps. Uses
// AVX-512 byte permutes where the processor has them: a whole-picture
// conversion is otherwise bound by the number of table lookups, not by
// memory.
class ChannelByteMapper {
 public:
  using Tables = std::array<std::array<std::uint8_t, 256>, 3>;

  // The fastest way here for about `pixels` pixels in all.
  ChannelByteMapper(const Tables& tables, int bytesPerPixel, std::size_t pixels);
  // The given way; the processor must be able to do it.
  ChannelByteMapper(const Tables& tables, int bytesPerPixel, ByteLookupWay way);

  void Map(std::uint8_t* bytes, std::size_t pixels) const;
  // Copies `bytes` bytes from `from` to `to` (which must not overlap),
  // mapping the first `pixels` pixels on the way.
  void CopyMapping(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes,
                   std::size_t pixels) const;

 private:
  Tables tables_;
  int step_;
  ByteLookupWay way_;
  std::optional<BytePairTables> pairs_;
};

}  // namespace velmira
