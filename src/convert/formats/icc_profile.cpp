#include "convert/formats/icc_profile.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace velmira {
namespace {

constexpr std::size_t kHeaderBytes = 128;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

constexpr std::uint32_t Signature(const char (&text)[5]) {
  return std::uint32_t(static_cast<unsigned char>(text[0])) << 24 |
         std::uint32_t(static_cast<unsigned char>(text[1])) << 16 |
         std::uint32_t(static_cast<unsigned char>(text[2])) << 8 |
         std::uint32_t(static_cast<unsigned char>(text[3]));
}

// The bytes of a tag, where the tag table lists it within the profile.
std::optional<std::span<const std::uint8_t>> Tag(std::span<const std::uint8_t> profile,
                                                 std::uint32_t signature) {
  if (profile.size() < kHeaderBytes + 4) return std::nullopt;
  const std::uint32_t count = BigEndian32(profile, kHeaderBytes);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = kHeaderBytes + 4 + i * 12;
    if (entry + 12 > profile.size()) return std::nullopt;
    if (BigEndian32(profile, entry) != signature) continue;
    const std::uint64_t offset = BigEndian32(profile, entry + 4);
    const std::uint64_t size = BigEndian32(profile, entry + 8);
    if (offset + size > profile.size()) return std::nullopt;
    return profile.subspan(offset, size);
  }
  return std::nullopt;
}

// The text of a description tag: ASCII in version 2 ('desc'), UTF-16 in
// version 4 ('mluc'), of which the ASCII characters are kept.
std::string DescriptionOf(std::span<const std::uint8_t> tag) {
  std::string text;
  if (tag.size() >= 12 && BigEndian32(tag, 0) == Signature("desc")) {
    const std::uint64_t length = BigEndian32(tag, 8);
    for (std::uint64_t i = 0; i < length && 12 + i < tag.size(); ++i) {
      text.push_back(static_cast<char>(tag[12 + i]));
    }
  } else if (tag.size() >= 28 && BigEndian32(tag, 0) == Signature("mluc")) {
    const std::uint64_t length = BigEndian32(tag, 20);
    const std::uint64_t offset = BigEndian32(tag, 24);
    for (std::uint64_t i = 0; i + 1 < length && offset + i + 1 < tag.size(); i += 2) {
      if (tag[offset + i] == 0) text.push_back(static_cast<char>(tag[offset + i + 1]));
    }
  }
  return text;
}

// An XYZ tag's first value, from its s15Fixed16 numbers.
std::optional<std::array<double, 3>> XyzOf(std::span<const std::uint8_t> tag) {
  if (tag.size() < 20 || BigEndian32(tag, 0) != Signature("XYZ ")) return std::nullopt;
  std::array<double, 3> xyz{};
  for (std::size_t i = 0; i < 3; ++i) {
    xyz[i] = static_cast<std::int32_t>(BigEndian32(tag, 8 + 4 * i)) / 65536.0;
  }
  return xyz;
}

// The sRGB primaries adapted to the profile connection space's D50 white, as
// sRGB profiles carry them; profiles round them differently, hence the margin.
bool HasSrgbPrimaries(std::span<const std::uint8_t> profile) {
  constexpr std::array<std::pair<std::uint32_t, std::array<double, 3>>, 3> kPrimaries = {{
      {Signature("rXYZ"), {0.4361, 0.2225, 0.0139}},
      {Signature("gXYZ"), {0.3851, 0.7169, 0.0971}},
      {Signature("bXYZ"), {0.1431, 0.0606, 0.7141}},
  }};
  for (const auto& [signature, expected] : kPrimaries) {
    const auto tag = Tag(profile, signature);
    const auto xyz = tag ? XyzOf(*tag) : std::nullopt;
    if (!xyz) return false;
    for (std::size_t i = 0; i < 3; ++i) {
      if (std::fabs((*xyz)[i] - expected[i]) > 0.003) return false;
    }
  }
  return true;
}

}  // namespace

IccProfileFacts InspectIccProfile(std::span<const std::uint8_t> profile) {
  IccProfileFacts facts;
  if (profile.size() < kHeaderBytes || BigEndian32(profile, 36) != Signature("acsp")) return facts;
  facts.rgb = BigEndian32(profile, 16) == Signature("RGB ");
  if (!facts.rgb) return facts;
  const auto description = Tag(profile, Signature("desc"));
  facts.srgb = (description && DescriptionOf(*description).find("sRGB") != std::string::npos) ||
               HasSrgbPrimaries(profile);
  return facts;
}

}  // namespace velmira
