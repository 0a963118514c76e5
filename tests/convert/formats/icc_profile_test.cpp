#include "convert/formats/icc_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace velmira {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBig32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutText(Bytes& out, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// A profile of the given colour space with a version 2 description and the
// three primaries, as an ICC file lays them out.
Bytes Profile(std::string_view space, std::string_view description,
              const std::array<std::array<double, 3>, 3>& primaries) {
  const std::size_t tags = 4;
  Bytes out(128 + 4 + tags * 12, 0);
  PutText(out, 16, space);
  PutText(out, 36, "acsp");
  PutBig32(out, 128, tags);
  const auto addTag = [&](std::size_t index, std::string_view signature, const Bytes& data) {
    const std::size_t entry = 132 + index * 12;
    PutText(out, entry, signature);
    PutBig32(out, entry + 4, static_cast<std::uint32_t>(out.size()));
    PutBig32(out, entry + 8, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  Bytes desc(12 + description.size() + 1, 0);
  PutText(desc, 0, "desc");
  PutBig32(desc, 8, static_cast<std::uint32_t>(description.size() + 1));
  PutText(desc, 12, description);
  addTag(0, "desc", desc);
  const char* names[] = {"rXYZ", "gXYZ", "bXYZ"};
  for (std::size_t p = 0; p < 3; ++p) {
    Bytes xyz(20, 0);
    PutText(xyz, 0, "XYZ ");
    for (std::size_t i = 0; i < 3; ++i) {
      PutBig32(xyz, 8 + 4 * i, static_cast<std::uint32_t>(std::lround(primaries[p][i] * 65536)));
    }
    addTag(p + 1, names[p], xyz);
  }
  return out;
}

constexpr std::array<std::array<double, 3>, 3> kSrgbPrimaries = {
    {{0.43607, 0.22249, 0.01392}, {0.38515, 0.71687, 0.09708}, {0.14307, 0.06061, 0.71410}}};
constexpr std::array<std::array<double, 3>, 3> kWiderPrimaries = {
    {{0.60974, 0.31111, 0.01947}, {0.20528, 0.62567, 0.06087}, {0.14919, 0.06322, 0.74457}}};

TEST(InspectIccProfile, TellsRgbAndSrgb) {
  struct Case {
    const char* name;
    Bytes profile;
    bool rgb;
    bool srgb;
  };
  Bytes broken = Profile("RGB ", "sRGB", kSrgbPrimaries);
  broken[36] = 'x';
  const Case cases[] = {
      {"named sRGB", Profile("RGB ", "sRGB IEC61966-2.1", kWiderPrimaries), true, true},
      {"sRGB primaries, another name", Profile("RGB ", "Monitor", kSrgbPrimaries), true, true},
      {"wider primaries", Profile("RGB ", "Wide Gamut RGB", kWiderPrimaries), true, false},
      {"grey", Profile("GRAY", "sRGB grey", kSrgbPrimaries), false, false},
      {"no acsp signature", broken, false, false},
      {"cut short", Bytes(60, 0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IccProfileFacts facts = InspectIccProfile(c.profile);
    EXPECT_EQ(facts.rgb, c.rgb);
    EXPECT_EQ(facts.srgb, c.srgb);
  }
}

}  // namespace
}  // namespace velmira
