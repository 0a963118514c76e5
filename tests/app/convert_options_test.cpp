#include "app/convert_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmira {
namespace {

ConvertOptions Parse(std::vector<std::string_view> arguments) {
  return ParseConvertOptions(arguments);
}

TEST(ConvertOptions, DefaultsAreTheWindowsDefaultTexts) {
  const ConvertOptions options = Parse({"in.bmp", "out.bmp"});
  EXPECT_EQ(options.model, ModelChoice::SRGB);
  EXPECT_EQ(options.rule, RuleChoice::Multiply);
  EXPECT_EQ(options.filter.rr, "255");
  EXPECT_EQ(options.filter.rra, "255");
  EXPECT_EQ(options.filter.tt, "50");
  EXPECT_EQ(options.display.gammaG, "2.126775");
  EXPECT_EQ(options.display.maxB, "11.52");
  EXPECT_EQ(options.input, "in.bmp");
  EXPECT_EQ(options.output, "out.bmp");
}

TEST(ConvertOptions, ValuesAreKeptAsTypedAndMayLookLikeOptions) {
  const ConvertOptions options = Parse({"--model",
                                        "measured",
                                        "--rule",
                                        "add",
                                        "--filter",
                                        "-20",
                                        " 7",
                                        "$FF",
                                        "--light",
                                        "1",
                                        "2",
                                        "3",
                                        "--transparency",
                                        "150",
                                        "--gamma",
                                        "1e",
                                        ".",
                                        "2,5",
                                        "--max",
                                        "-1",
                                        "0",
                                        "abc",
                                        "--colour",
                                        "256",
                                        "-1",
                                        "x"});
  EXPECT_EQ(options.model, ModelChoice::Measured);
  EXPECT_EQ(options.rule, RuleChoice::Add);
  EXPECT_EQ(options.filter.rr, "-20");
  EXPECT_EQ(options.filter.gg, " 7");
  EXPECT_EQ(options.filter.bb, "$FF");
  EXPECT_EQ(options.filter.bba, "3");
  EXPECT_EQ(options.filter.tt, "150");
  EXPECT_EQ(options.display.gammaR, "1e");
  EXPECT_EQ(options.display.gammaB, "2,5");
  EXPECT_EQ(options.display.maxG, "0");
  ASSERT_TRUE(options.colour.has_value());
  EXPECT_EQ((*options.colour)[1], "-1");
}

TEST(ConvertOptions, UsageErrors) {
  const std::vector<std::vector<std::string_view>> bad = {
      {},
      {"one.bmp"},
      {"a", "b", "c"},
      {"--colour", "1", "2"},
      {"--colour", "1", "2", "3", "out.bmp"},
      {"--model", "linear", "a", "b"},
      {"--rule", "subtract", "a", "b"},
      {"--frobnicate", "a", "b"},
      {"--transparency"},
  };
  for (const auto& arguments : bad) EXPECT_THROW(Parse(arguments), UsageError);
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_EQ(Parse({"--", "--odd-name.bmp", "out.bmp"}).input, "--odd-name.bmp");
}

}  // namespace
}  // namespace velmira
