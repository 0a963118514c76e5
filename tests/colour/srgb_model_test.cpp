#include "colour/srgb_model.h"

#include <gtest/gtest.h>

#include "colour/channel_rounding.h"
#include "colour/failure.h"

namespace velmira {
namespace {

TEST(RoundToChannel, RoundsTiesToEvenThenClampsTheFull64BitValue) {
  struct Case {
    Extended x;
    std::int32_t channel;
  };
  const Case cases[] = {{187.516L, 188}, {2.5L, 2},  {3.5L, 4},   {254.5L, 254}, {255.5L, 255},
                        {-0.5L, 0},      {-3.2L, 0}, {5e9L, 255}, {-5e9L, 0},    {0.0L, 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundToChannel(c.x), c.channel) << static_cast<double>(c.x);
  EXPECT_THROW(RoundToChannel(1e19L), EInvalidOp);
  EXPECT_THROW(RoundToChannel(-1e19L), EInvalidOp);
}

TEST(ChannelToLinear, FollowsBothSegmentsOfTheCurve) {
  struct Case {
    std::int32_t v;
    double linear;
  };
  const Case cases[] = {{0, 0.0},
                        {1, 0.000303526983549},
                        {10, 0.00303526983549},
                        {11, 0.00334653576390},
                        {128, 0.215860500114},
                        {200, 0.577580440430},
                        {-3294, -0.99981788380987},  // negative values take the linear segment
                        {255, 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(ChannelToLinear(c.v), c.linear, 5e-13) << c.v;
  EXPECT_EQ(ChannelToLinear(255), 1.0);
  EXPECT_GT(ChannelToLinear(300), 1.0);
}

TEST(LinearToChannel, InvertsTheCurveForEveryChannelValue) {
  for (std::int32_t v = 0; v <= 255; ++v) EXPECT_EQ(LinearToChannel(ChannelToLinear(v)), v) << v;
  EXPECT_EQ(LinearToChannel(-5.0), 0);
  EXPECT_EQ(LinearToChannel(0.0), 0);
  EXPECT_EQ(LinearToChannel(1e30), 255);
}

struct RuleCase {
  FilterSettings settings;  // rr, gg, bb, rra, gga, bba, tt
  Channels colour;
  Channels multiply;
  Channels add;
};

// Each case gives the filter twice (both rules), so both rules share one table.
TEST(SRGBRules, WorkedExamples) {
  const RuleCase cases[] = {
      // Start-up settings on yellow: green x = 187.516.
      {{255, 0, 0, 255, 0, 0, 50}, {255, 255, 0}, {255, 188, 0}, {255, 188, 0}},
      {{255, 0, 0, 255, 0, 0, 50}, {200, 100, 50}, {200, 71, 34}, {230, 71, 34}},
      {{255, 0, 0, 255, 0, 0, 0}, {200, 100, 50}, {200, 0, 0}, {255, 0, 0}},
      {{255, 0, 0, 255, 0, 0, 50}, {0, 0, 0}, {0, 0, 0}, {188, 0, 0}},
      {{255, 0, 0, 255, 0, 0, 50}, {255, 255, 255}, {255, 188, 188}, {255, 188, 188}},
      {{128, 128, 128, 128, 128, 128, 50}, {128, 128, 128}, {101, 101, 101}, {128, 128, 128}},
      {{0, 128, 255, 0, 128, 255, 25}, {10, 128, 250}, {2, 84, 250}, {2, 128, 254}},
      {{300, -20, 0, 300, -20, 0, 50}, {200, 100, 50}, {219, 71, 34}, {255, 70, 34}},
      {{255, 0, 0, 255, 0, 0, -50}, {200, 100, 50}, {200, 0, 0}, {255, 0, 0}},
      // Transparency 100 leaves every colour as it is, whatever the filters.
      {{7, 77, 177, 9, 99, 199, 100}, {1, 128, 254}, {1, 128, 254}, {1, 128, 254}},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(SRGBMultiply(c.settings, c.colour), c.multiply)
        << "tt " << c.settings.tt << " colour " << c.colour.red << "," << c.colour.green << ","
        << c.colour.blue;
    EXPECT_EQ(SRGBAdd(c.settings, c.colour), c.add)
        << "tt " << c.settings.tt << " colour " << c.colour.red << "," << c.colour.green << ","
        << c.colour.blue;
  }
}

// Inputs whose exact value is a half-integer land just above or below it in
// this arithmetic; the result follows that side.
TEST(SRGBRules, HalfIntegerCasesFollowTheExtendedArithmetic) {
  struct Case {
    std::int32_t tt, filter, colour, result;
  };
  const Case multiply[] = {{50, 0, 1, 1}, {5, 0, 10, 0},  {50, 0, 5, 2},
                           {50, 0, 7, 4}, {55, 0, 10, 5}, {85, 0, 10, 9}};
  for (const Case& c : multiply) {
    EXPECT_EQ(SRGBMultiplyChannel(ChannelToLinear(c.filter), c.tt, c.colour), c.result)
        << "multiply tt " << c.tt << " colour " << c.colour;
  }
  const Case add[] = {
      {10, 2, 7, 3}, {10, 5, 10, 5}, {10, 8, 3, 8}, {10, 5, 0, 4}, {50, 1, 0, 1},
  };
  for (const Case& c : add) {
    EXPECT_EQ(SRGBAddChannel(ChannelToLinear(c.filter), c.tt, c.colour), c.result)
        << "add tt " << c.tt << " filter " << c.filter << " colour " << c.colour;
    // The same through the per-colour operation, on every channel.
    const FilterSettings s{0, 0, 0, c.filter, c.filter, c.filter, c.tt};
    EXPECT_EQ(SRGBAdd(s, {c.colour, c.colour, c.colour}), (Channels{c.result, c.result, c.result}));
  }
}

TEST(SRGBRules, ExtremeTypedValuesFailInRounding) {
  const FilterSettings s{-2147483647 - 1, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(SRGBMultiply(s, {2147483647, 0, 0}), EInvalidOp);
  // Large but representable results clamp instead.
  EXPECT_EQ(SRGBMultiply(s, {255, 0, 0}), (Channels{0, 0, 0}));
  EXPECT_EQ(SRGBAdd({0, 0, 0, 2147483647, 0, 0, -2147483647 - 1}, {0, 0, 0}).red, 255);
}

}  // namespace
}  // namespace velmira
