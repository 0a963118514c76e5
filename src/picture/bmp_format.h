#pragma once

#include <cstddef>
#include <cstdint>

namespace velmira::bmp {

// Sizes and codes of the BMP format that the reader and the writer share.
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kMaskBytes = 12;  // red, green and blue masks
inline constexpr std::size_t kLargestTable = 256;

// biCompression values.
inline constexpr std::uint32_t kRgb = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitFields = 3;

}  // namespace velmira::bmp
