#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture/bmp_pixel_codec.h"
#include "picture/byte_lookup.h"
#include "picture/channel_tables.h"

namespace velmira {

// Converts stored rows through channel tables, with the same result as
// decoding, looking up and encoding each pixel, but working out each distinct
// stored value once (a table index, a 16-bit word, a channel's bits).
class RowMapper {
 public:
  // `pixels`: about how many it will map in all, for choosing how.
  RowMapper(const PixelCodec& codec, const ChannelTables& tables, std::size_t pixels);
  // Converts the first `count` pixels of the row.
  void MapPrefix(std::uint8_t* row, int count) const;
  // Copies a row of `bytes` bytes from `from` to `to`, converting its first
  // `count` pixels on the way.
  void CopyMappingPrefix(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes,
                         int count) const;

 private:
  enum class Kind { WholeBytes, WordTable, IndexTable, ChannelWise };
  std::uint32_t MapChannels(std::uint32_t stored) const;

  const PixelCodec& codec_;
  const ChannelTables& tables_;
  Kind kind_;
  std::vector<std::uint32_t> valueTable_;                    // stored value -> stored value
  std::array<std::vector<std::uint32_t>, 3> channelTables_;  // channel bits -> placed bits
  std::optional<ChannelByteMapper> byteMapper_;              // whole-byte channels
};

// Finds the first pixel of a row whose colour has a failing channel value.
class RowMatcher {
 public:
  RowMatcher(const PixelCodec& codec, const ChannelFailures& failing);
  // Index of the first matching pixel before `limit`, or -1.
  int FirstBefore(const std::uint8_t* row, int limit) const;

 private:
  enum class Kind { WholeBytes, ValueTable, ChannelWise };
  bool Fails(std::uint32_t stored) const;

  const PixelCodec& codec_;
  const ChannelFailures& failing_;
  Kind kind_;
  std::vector<std::uint8_t> valueFails_;                   // stored value -> fails
  std::array<std::vector<std::uint8_t>, 3> channelFails_;  // channel bits -> fails
};

}  // namespace velmira
