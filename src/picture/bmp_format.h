#pragma once

#include <cstddef>
#include <cstdint>

namespace velmira::bmp {

// Sizes and codes of the BMP format that the reader and the writer share.
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kVersion4HeaderSize = 108;
inline constexpr std::uint32_t kVersion5HeaderSize = 124;
inline constexpr std::uint32_t kMaskBytes = 12;  // red, green and blue masks
inline constexpr std::size_t kLargestTable = 256;

// biCompression values.
inline constexpr std::uint32_t kRgb = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitFields = 3;

// Colour space types of the version 4 and 5 headers, and the version 5
// header's places of the embedded profile, counted from the header's start.
inline constexpr std::uint32_t kSrgbSpace = 0x73524742;        // "sRGB"
inline constexpr std::uint32_t kWindowsSpace = 0x57696E20;     // "Win ", which is sRGB
inline constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;  // "MBED"
inline constexpr std::uint32_t kColourSpaceAt = 56;
inline constexpr std::uint32_t kProfileOffsetAt = 112;
inline constexpr std::uint32_t kProfileSizeAt = 116;
inline constexpr std::uint32_t kIntentImages = 4;  // LCS_GM_IMAGES

}  // namespace velmira::bmp
