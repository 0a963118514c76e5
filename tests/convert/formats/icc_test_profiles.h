#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmira::test {

// Small ICC profiles as the ICC file format lays them out: a header, a tag
// table, a version 2 description and the three primaries.
inline void PutBig32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline void PutText(std::vector<std::uint8_t>& out, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

using Primaries = std::array<std::array<double, 3>, 3>;

inline constexpr Primaries kSrgbPrimaries = {
    {{0.43607, 0.22249, 0.01392}, {0.38515, 0.71687, 0.09708}, {0.14307, 0.06061, 0.71410}}};
inline constexpr Primaries kWiderPrimaries = {
    {{0.60974, 0.31111, 0.01947}, {0.20528, 0.62567, 0.06087}, {0.14919, 0.06322, 0.74457}}};

inline std::vector<std::uint8_t> IccProfile(std::string_view space, std::string_view description,
                                            const Primaries& primaries) {
  const std::size_t tags = 4;
  std::vector<std::uint8_t> out(128 + 4 + tags * 12, 0);
  PutText(out, 16, space);
  PutText(out, 36, "acsp");
  PutBig32(out, 128, tags);
  const auto addTag = [&](std::size_t index, std::string_view signature,
                          const std::vector<std::uint8_t>& data) {
    const std::size_t entry = 132 + index * 12;
    PutText(out, entry, signature);
    PutBig32(out, entry + 4, static_cast<std::uint32_t>(out.size()));
    PutBig32(out, entry + 8, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  std::vector<std::uint8_t> desc(12 + description.size() + 1, 0);
  PutText(desc, 0, "desc");
  PutBig32(desc, 8, static_cast<std::uint32_t>(description.size() + 1));
  PutText(desc, 12, description);
  addTag(0, "desc", desc);
  const char* names[] = {"rXYZ", "gXYZ", "bXYZ"};
  for (std::size_t p = 0; p < 3; ++p) {
    std::vector<std::uint8_t> xyz(20, 0);
    PutText(xyz, 0, "XYZ ");
    for (std::size_t i = 0; i < 3; ++i) {
      PutBig32(xyz, 8 + 4 * i, static_cast<std::uint32_t>(std::lround(primaries[p][i] * 65536)));
    }
    addTag(p + 1, names[p], xyz);
  }
  PutBig32(out, 0, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace velmira::test
