#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmira {

// Maps the channel bytes of `pixels` pixels stored blue, green, red (and a
// fourth byte, left as it is, when bytesPerPixel is 4) through one table per
// channel: tables[0] red, tables[1] green, tables[2] blue. Uses AVX-512 byte
// permutes where the processor has them: a whole-picture conversion is
// otherwise bound by three table lookups per pixel, not by memory.
void MapChannelBytes(std::uint8_t* bytes, std::size_t pixels, int bytesPerPixel,
                     const std::array<std::array<std::uint8_t, 256>, 3>& tables);

// The two ways of doing it, each with the same result: byte by byte, and
// with AVX-512 VBMI byte permutes (64 bytes at a time).
enum class ByteLookupWay { Scalar, Vbmi };
bool ProcessorCanDo(ByteLookupWay way);
// Maps the bytes the given way; the processor must be able to do it.
void MapChannelBytes(std::uint8_t* bytes, std::size_t pixels, int bytesPerPixel,
                     const std::array<std::array<std::uint8_t, 256>, 3>& tables, ByteLookupWay way);

}  // namespace velmira
