#include "picture/byte_lookup.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmira {
namespace {

using Tables = std::array<std::array<std::uint8_t, 256>, 3>;

void MapScalar(std::uint8_t* p, std::size_t pixels, int step, const Tables& t) {
  const std::uint8_t* red = t[0].data();
  const std::uint8_t* green = t[1].data();
  const std::uint8_t* blue = t[2].data();
  for (std::size_t i = 0; i < pixels; ++i, p += step) {
    p[0] = blue[p[0]];
    p[1] = green[p[1]];
    p[2] = red[p[2]];
  }
}

#if defined(__x86_64__)

#define VELMIRA_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A 256-entry table in four registers; a lookup picks the low or high half
// by the byte's top bit.
struct WideTable {
  __m512i q0, q1, q2, q3;
};

VELMIRA_VBMI WideTable LoadTable(const std::array<std::uint8_t, 256>& table) {
  return {_mm512_loadu_si512(table.data()), _mm512_loadu_si512(table.data() + 64),
          _mm512_loadu_si512(table.data() + 128), _mm512_loadu_si512(table.data() + 192)};
}

VELMIRA_VBMI __m512i Lookup(const WideTable& t, __m512i x, __mmask64 high) {
  const __m512i low = _mm512_permutex2var_epi8(t.q0, x, t.q1);
  const __m512i upper = _mm512_permutex2var_epi8(t.q2, x, t.q3);
  return _mm512_mask_blend_epi8(high, low, upper);
}

// Which bytes of a 64-byte block hold blue, green and red, for a block that
// starts `phase` bytes into a pixel.
struct ChannelMasks {
  __mmask64 blue = 0, green = 0, red = 0;
};

ChannelMasks MasksFor(int phase, int step) {
  ChannelMasks m;
  for (int i = 0; i < 64; ++i) {
    const int channel = (phase + i) % step;
    const __mmask64 bit = __mmask64{1} << i;
    if (channel == 0) m.blue |= bit;
    if (channel == 1) m.green |= bit;
    if (channel == 2) m.red |= bit;
  }
  return m;
}

VELMIRA_VBMI void MapBlock(std::uint8_t* at, __mmask64 present, const ChannelMasks& m,
                           const WideTable& red, const WideTable& green, const WideTable& blue) {
  const __m512i x = _mm512_maskz_loadu_epi8(present, at);
  const __mmask64 high = _mm512_movepi8_mask(x);
  __m512i out = x;  // the fourth byte of 32-bit pixels stays
  out = _mm512_mask_mov_epi8(out, m.blue, Lookup(blue, x, high));
  out = _mm512_mask_mov_epi8(out, m.green, Lookup(green, x, high));
  out = _mm512_mask_mov_epi8(out, m.red, Lookup(red, x, high));
  _mm512_mask_storeu_epi8(at, present, out);
}

VELMIRA_VBMI void MapVbmi(std::uint8_t* p, std::size_t pixels, int step, const Tables& t) {
  const WideTable red = LoadTable(t[0]);
  const WideTable green = LoadTable(t[1]);
  const WideTable blue = LoadTable(t[2]);
  // 64 is 1 more than a multiple of 3, so 24-bit blocks cycle through three
  // phases; 32-bit blocks always start on a pixel.
  ChannelMasks masks[3];
  for (int phase = 0; phase < 3; ++phase) masks[phase] = MasksFor(phase * (64 % step), step);
  const std::size_t bytes = pixels * static_cast<std::size_t>(step);
  std::size_t done = 0;
  int phase = 0;
  for (; done + 64 <= bytes; done += 64) {
    MapBlock(p + done, ~__mmask64{0}, masks[phase], red, green, blue);
    phase = (phase + 1) % 3;
  }
  if (done < bytes) {
    MapBlock(p + done, (__mmask64{1} << (bytes - done)) - 1, masks[phase], red, green, blue);
  }
}

bool HasVbmi() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}

#endif

}  // namespace

bool ProcessorCanDo(ByteLookupWay way) {
  switch (way) {
    case ByteLookupWay::Scalar:
      return true;
    case ByteLookupWay::Pairs:
      return BytePairTables::Available();
    case ByteLookupWay::Vbmi:
#if defined(__x86_64__)
      return HasVbmi();
#else
      return false;
#endif
  }
  return false;
}

namespace {

// Below this many pixels, making the tables of pairs costs more than they
// save (measured: they save about a third of a nanosecond a pixel).
constexpr std::size_t kPixelsWorthPairTables = std::size_t{1} << 21;

ByteLookupWay FastestWayFor(std::size_t pixels) {
  if (ProcessorCanDo(ByteLookupWay::Vbmi)) return ByteLookupWay::Vbmi;
  if (pixels >= kPixelsWorthPairTables && ProcessorCanDo(ByteLookupWay::Pairs)) {
    return ByteLookupWay::Pairs;
  }
  return ByteLookupWay::Scalar;
}

}  // namespace

ChannelByteMapper::ChannelByteMapper(const Tables& tables, int bytesPerPixel, std::size_t pixels)
    : ChannelByteMapper(tables, bytesPerPixel, FastestWayFor(pixels)) {}

ChannelByteMapper::ChannelByteMapper(const Tables& tables, int bytesPerPixel, ByteLookupWay way)
    : tables_(tables), step_(bytesPerPixel), way_(way) {
  if (way_ == ByteLookupWay::Pairs) pairs_.emplace(tables, bytesPerPixel);
}

void ChannelByteMapper::Map(std::uint8_t* bytes, std::size_t pixels) const {
  switch (way_) {
    case ByteLookupWay::Scalar:
      return MapScalar(bytes, pixels, step_, tables_);
    case ByteLookupWay::Pairs: {
      const std::size_t done = pairs_->MapWholeWords(bytes, bytes, pixels);
      return MapScalar(bytes + done * static_cast<std::size_t>(step_), pixels - done, step_,
                       tables_);
    }
    case ByteLookupWay::Vbmi:
#if defined(__x86_64__)
      return MapVbmi(bytes, pixels, step_, tables_);
#else
      break;
#endif
  }
}

void ChannelByteMapper::CopyMapping(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes,
                                    std::size_t pixels) const {
  if (way_ != ByteLookupWay::Pairs) {
    std::memcpy(to, from, bytes);
    return Map(to, pixels);
  }
  // Read once and written once: no copy to map afterwards.
  const std::size_t done = pairs_->MapWholeWords(from, to, pixels);
  const std::size_t mapped = done * static_cast<std::size_t>(step_);
  std::memcpy(to + mapped, from + mapped, bytes - mapped);
  MapScalar(to + mapped, pixels - done, step_, tables_);
}

}  // namespace velmira
