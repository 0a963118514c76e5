#include "convert/formats/icc_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icc_test_profiles.h"

namespace velmira {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::IccProfile;
using test::kSrgbPrimaries;
using test::kWiderPrimaries;

TEST(InspectIccProfile, TellsRgbAndSrgb) {
  struct Case {
    const char* name;
    Bytes profile;
    bool rgb;
    bool srgb;
  };
  Bytes broken = IccProfile("RGB ", "sRGB", kSrgbPrimaries);
  broken[36] = 'x';
  const Case cases[] = {
      {"named sRGB", IccProfile("RGB ", "sRGB IEC61966-2.1", kWiderPrimaries), true, true},
      {"sRGB primaries, another name", IccProfile("RGB ", "Monitor", kSrgbPrimaries), true, true},
      {"wider primaries", IccProfile("RGB ", "Wide Gamut RGB", kWiderPrimaries), true, false},
      {"grey", IccProfile("GRAY", "sRGB grey", kSrgbPrimaries), false, false},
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
