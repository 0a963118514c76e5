#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velmira::test {

// The fields of a file header and an info header, for making small BMP files
// byte by byte in tests.
struct InfoHeaderFields {
  std::uint32_t size = 40;  // bytes after the first 40 are zero unless given in `tail`
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  std::vector<std::uint8_t> tail = {};  // header bytes from offset 40 on
};

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t v : values) Put32(out, v);
  return out;
}

// 4-byte table entries from colour words (red in the low byte).
inline std::vector<std::uint8_t> Table(std::initializer_list<std::uint32_t> colours) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t c : colours) {
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

// File header, info header, then `between` (masks and table), then pixels.
// bfOffBits points right after `between` unless given.
inline std::vector<std::uint8_t> MakeBmp(const InfoHeaderFields& h,
                                         const std::vector<std::uint8_t>& between,
                                         const std::vector<std::uint8_t>& pixels,
                                         std::optional<std::uint32_t> offBits = std::nullopt) {
  std::vector<std::uint8_t> header;
  Put32(header, h.size);
  Put32(header, static_cast<std::uint32_t>(h.width));
  Put32(header, static_cast<std::uint32_t>(h.height));
  Put16(header, h.planes);
  Put16(header, h.bitsPerPixel);
  Put32(header, h.compression);
  Put32(header, h.sizeImage);
  Put32(header, static_cast<std::uint32_t>(h.xPelsPerMeter));
  Put32(header, static_cast<std::uint32_t>(h.yPelsPerMeter));
  Put32(header, h.clrUsed);
  Put32(header, h.clrImportant);
  header.insert(header.end(), h.tail.begin(), h.tail.end());
  header.resize(h.size, 0);
  const auto start = static_cast<std::uint32_t>(14 + header.size() + between.size());
  std::vector<std::uint8_t> out{'B', 'M'};
  Put32(out, static_cast<std::uint32_t>(start + pixels.size()));
  Put32(out, 0);
  Put32(out, offBits.value_or(start));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), between.begin(), between.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// A file with the 12-byte core header; `table` holds 3-byte entries.
inline std::vector<std::uint8_t> MakeCoreBmp(std::uint16_t width, std::uint16_t height,
                                             std::uint16_t bitsPerPixel,
                                             const std::vector<std::uint8_t>& table,
                                             const std::vector<std::uint8_t>& pixels) {
  const auto start = static_cast<std::uint32_t>(14 + 12 + table.size());
  std::vector<std::uint8_t> out{'B', 'M'};
  Put32(out, static_cast<std::uint32_t>(start + pixels.size()));
  Put32(out, 0);
  Put32(out, start);
  Put32(out, 12);
  Put16(out, width);
  Put16(out, height);
  Put16(out, 1);
  Put16(out, bitsPerPixel);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace velmira::test
