/*
 * Converts rows of stored pixel values through per-channel tables, and searches rows for the first
 * pixel with a failing channel. Both constructors do the costly work once: from the codec's depth
 * and channel layout they pick a kind_ and fill the lookup tables it needs, and the row methods
 * then switch on kind_. Apart from the whole-byte kind, row loops go through WithBits, which turns
 * the run-time depth into a template argument. The codec and the tables are held by reference, so
 * they must outlive the mapper or matcher.
 */
#include "picture/bmp_row_mapping.h"

#include <algorithm>
#include <cstring>

namespace velmira {
namespace {

// Channel tables larger than this are not built; such channels (over 16 bits
// wide) are worked out pixel by pixel.
constexpr std::uint32_t kLargestChannelTable = 0xFFFF;

// The order has to match tables[c] and failing[c], where 0 is red, 1 green and 2 blue; any other c
// gives blue.
const ChannelMask& ChannelOf(const PixelChannels& channels, int c) {
  return c == 0 ? channels.red : c == 1 ? channels.green : channels.blue;
}

// One channel wider than the limit leaves all three without tables, as both constructors build
// them as a set.
bool HasSmallChannels(const PixelChannels& channels) {
  for (int c = 0; c < 3; ++c) {
    if (ChannelOf(channels, c).Max() > kLargestChannelTable) return false;
  }
  return true;
}

std::uint32_t MapColour(ColorWord colour, const ChannelTables& tables) {
  const Channels in = SplitColor(colour);
  return PackColor(tables[0][static_cast<std::size_t>(in.red)],
                   tables[1][static_cast<std::size_t>(in.green)],
                   tables[2][static_cast<std::size_t>(in.blue)]);
}

bool ColourFails(ColorWord colour, const ChannelFailures& failing) {
  const Channels in = SplitColor(colour);
  return failing[0][static_cast<std::size_t>(in.red)] ||
         failing[1][static_cast<std::size_t>(in.green)] ||
         failing[2][static_cast<std::size_t>(in.blue)];
}

// Calls f(x) for x in [0, count) with the stored value, storing what f returns.
template <int Bits, class F>
void RewriteEach(std::uint8_t* row, int count, F f) {
  if constexpr (Bits == 8) {
    for (int x = 0; x < count; ++x) row[x] = static_cast<std::uint8_t>(f(row[x]));
  } else if constexpr (Bits == 16) {
    for (int x = 0; x < count; ++x) {
      std::uint8_t* p = row + 2 * x;
      // Put together low byte first, so neither the host's byte order nor the row's alignment
      // matters: bytes 0x34, 0x12 give 0x1234. Both are read before p[0] is overwritten.
      const std::uint32_t mapped = f(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8);
      p[0] = static_cast<std::uint8_t>(mapped);
      p[1] = static_cast<std::uint8_t>(mapped >> 8);
    }
  } else {
    // At 1 and 4 bits a byte holds several pixels, so access goes by pixel index instead of by
    // byte address.
    for (int x = 0; x < count; ++x) StoreStored(row, x, Bits, f(LoadStored(row, x, Bits)));
  }
}

template <int Bits, class F>
int FirstWhere(const std::uint8_t* row, int limit, F f) {
  for (int x = 0; x < limit; ++x) {
    if (f(LoadStored(row, x, Bits))) return x;
  }
  return -1;
}

// Runs body.operator()<Bits>() for the picture's bits per pixel, so the
// per-pixel loops are compiled for each depth.
template <class Body>
decltype(auto) WithBits(int bits, Body body) {
  switch (bits) {
    case 1:
      return body.template operator()<1>();
    case 4:
      return body.template operator()<4>();
    case 8:
      return body.template operator()<8>();
    case 16:
      return body.template operator()<16>();
    case 24:
      return body.template operator()<24>();
    default:
      return body.template operator()<32>();
  }
}

template <class F>
void RewriteWithBits(int bits, std::uint8_t* row, int count, F f) {
  WithBits(bits, [&]<int Bits>() { RewriteEach<Bits>(row, count, f); });
}

template <class F>
int FirstWithBits(int bits, const std::uint8_t* row, int limit, F f) {
  return WithBits(bits, [&]<int Bits>() { return FirstWhere<Bits>(row, limit, f); });
}

}  // namespace

RowMapper::RowMapper(const PixelCodec& codec, const ChannelTables& tables, std::size_t pixels)
    : codec_(codec), tables_(tables) {
  const int bits = codec.BitsPerPixel();
  if (codec.IsPaletted()) {
    kind_ = Kind::IndexTable;
    // Room for each value the depth can store, so lookups by stored value need no range check: 4
    // bits per pixel give 16 entries.
    valueTable_.resize(std::size_t{1} << bits);
    for (std::uint32_t v = 0; v < valueTable_.size(); ++v) {
      valueTable_[v] = codec.Encode(MapColour(codec.Decode(v), tables), v);
    }
    return;
  }
  if (codec.Channels().AreWholeBytes()) {
    kind_ = Kind::WholeBytes;
    // `pixels` matters for this kind alone: the byte mapper may weigh it when choosing how to look
    // bytes up.
    byteMapper_.emplace(tables, bits / 8, pixels);
    return;
  }
  kind_ = Kind::ChannelWise;
  if (HasSmallChannels(codec.Channels())) {
    for (int c = 0; c < 3; ++c) {
      const ChannelMask& mask = ChannelOf(codec.Channels(), c);
      auto& table = channelTables_[static_cast<std::size_t>(c)];
      // A Max() of 31 takes 32 entries. Even a Max() of 0 leaves one entry, which lets MapChannels
      // read an empty table as "none was built".
      table.resize(std::size_t{mask.Max()} + 1);
      for (std::uint32_t q = 0; q <= mask.Max(); ++q) {
        table[q] = mask.Place(mask.Narrow(tables[static_cast<std::size_t>(c)][mask.Widen(q)]));
      }
    }
  }
  if (bits == 16) {
    // Every 16-bit word once, from the small per-channel tables: one lookup
    // a pixel afterwards.
    kind_ = Kind::WordTable;
    valueTable_.resize(std::size_t{1} << 16);
    // MapChannels reads channelTables_, so those have to be filled before this loop runs.
    for (std::uint32_t v = 0; v < valueTable_.size(); ++v) valueTable_[v] = MapChannels(v);
  }
}

std::uint32_t RowMapper::MapChannels(std::uint32_t stored) const {
  // Bits selected by Others() are carried over unchanged; the new channel bits are then ORed in.
  std::uint32_t result = stored & codec_.Channels().Others();
  for (int c = 0; c < 3; ++c) {
    const ChannelMask& mask = ChannelOf(codec_.Channels(), c);
    const auto& table = channelTables_[static_cast<std::size_t>(c)];
    const std::uint32_t q = mask.Extract(stored);
    result |= table.empty()
                  ? mask.Place(mask.Narrow(tables_[static_cast<std::size_t>(c)][mask.Widen(q)]))
                  : table[q];
  }
  return result;
}

// Works in place. `count` must not be negative: the whole-byte kind casts it to size_t.
void RowMapper::MapPrefix(std::uint8_t* row, int count) const {
  switch (kind_) {
    case Kind::WholeBytes:
      byteMapper_->Map(row, static_cast<std::size_t>(count));
      return;
    case Kind::IndexTable:
    case Kind::WordTable:
      RewriteWithBits(codec_.BitsPerPixel(), row, count,
                      [this](std::uint32_t v) { return valueTable_[v]; });
      return;
    case Kind::ChannelWise:
      RewriteWithBits(codec_.BitsPerPixel(), row, count,
                      [this](std::uint32_t v) { return MapChannels(v); });
      return;
  }
}

void RowMapper::CopyMappingPrefix(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes,
                                  int count) const {
  if (kind_ == Kind::WholeBytes) {
    // The byte mapper can copy and map in one pass. A negative count becomes 0, so the row is
    // copied unmapped.
    return byteMapper_->CopyMapping(from, to, bytes, static_cast<std::size_t>(std::max(count, 0)));
  }
  // The full row is copied first, so the bytes after the first `count` pixels, padding included,
  // arrive unchanged.
  std::memcpy(to, from, bytes);
  if (count > 0) MapPrefix(to, count);
}

RowMatcher::RowMatcher(const PixelCodec& codec, const ChannelFailures& failing)
    : codec_(codec), failing_(failing) {
  const int bits = codec.BitsPerPixel();
  // 16 bits is tested before whole bytes, so a 16-bit picture gets a table of 65536 verdicts
  // whatever its masks.
  if (codec.IsPaletted() || bits == 16) {
    kind_ = Kind::ValueTable;
    valueFails_.resize(std::size_t{1} << bits);
    for (std::uint32_t v = 0; v < valueFails_.size(); ++v) {
      valueFails_[v] = ColourFails(codec.Decode(v), failing);
    }
  } else if (codec.Channels().AreWholeBytes()) {
    kind_ = Kind::WholeBytes;
  } else {
    kind_ = Kind::ChannelWise;
    if (HasSmallChannels(codec.Channels())) {
      for (int c = 0; c < 3; ++c) {
        const ChannelMask& mask = ChannelOf(codec.Channels(), c);
        auto& fails = channelFails_[static_cast<std::size_t>(c)];
        fails.resize(std::size_t{mask.Max()} + 1);
        for (std::uint32_t q = 0; q <= mask.Max(); ++q) {
          fails[q] = failing[static_cast<std::size_t>(c)][mask.Widen(q)];
        }
      }
    }
  }
}

bool RowMatcher::Fails(std::uint32_t stored) const {
  for (int c = 0; c < 3; ++c) {
    const ChannelMask& mask = ChannelOf(codec_.Channels(), c);
    const auto& fails = channelFails_[static_cast<std::size_t>(c)];
    const std::uint32_t q = mask.Extract(stored);
    // Without a table the channel's bits are widened and looked up here; the verdict is the same,
    // as the tables were filled with that very lookup.
    if (fails.empty() ? failing_[static_cast<std::size_t>(c)][mask.Widen(q)] : fails[q] != 0) {
      return true;
    }
  }
  return false;
}

int RowMatcher::FirstBefore(const std::uint8_t* row, int limit) const {
  switch (kind_) {
    case Kind::WholeBytes: {
      const std::size_t step = static_cast<std::size_t>(codec_.BitsPerPixel() / 8);
      const auto& red = failing_[0];
      const auto& green = failing_[1];
      const auto& blue = failing_[2];
      const std::uint8_t* p = row;
      for (int x = 0; x < limit; ++x, p += step) {
        // Pixels are stored blue, green, red, the reverse of failing_'s order. At 32 bits the step
        // is 4 and the fourth byte has no say.
        if (blue[p[0]] || green[p[1]] || red[p[2]]) return x;
      }
      return -1;
    }
    case Kind::ValueTable:
      return FirstWithBits(codec_.BitsPerPixel(), row, limit,
                           [this](std::uint32_t v) { return valueFails_[v] != 0; });
    case Kind::ChannelWise:
      return FirstWithBits(codec_.BitsPerPixel(), row, limit,
                           [this](std::uint32_t v) { return Fails(v); });
  }
  return -1;
}

}  // namespace velmira
