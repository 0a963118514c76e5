#include "convert/convert_options.h"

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
  EXPECT_EQ(options.inputs, std::vector<std::string>{"in.bmp"});
  EXPECT_EQ(options.output, "out.bmp");
  EXPECT_FALSE(options.outputDir.has_value());
}

TEST(ConvertOptions, ValuesAreKeptAsTypedAndMayLookLikeOptions) {
  const ConvertOptions options = Parse({"--model",
                                        "measured",
                                        "--rule",
                                        "add",
                                        "--filter",
                                        "-20",
                                        "-x1f",
                                        "-$FF",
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
  EXPECT_EQ(options.filter.gg, "-x1f");
  EXPECT_EQ(options.filter.bb, "-$FF");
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
      {"--filter", "1", "2"},
      {"--output-dir", "out"},
      {"--output-dir", "out", "--colour", "1", "2", "3"},
      {"--jobs", "0", "--output-dir", "out", "a"},
      {"-jx", "--output-dir", "out", "a"},
  };
  for (const auto& arguments : bad) EXPECT_THROW(Parse(arguments), UsageError);
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_EQ(Parse({"--", "--odd-name.bmp", "out.bmp"}).inputs.front(), "--odd-name.bmp");
}

TEST(ConvertOptions, BatchFormTakesEveryInput) {
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--output-dir", "out", "a.bmp", "-j", "3", "b.bmp"},
        {"a.bmp", "--output-dir=out", "--jobs=3", "b.bmp"},
        {"-j3", "a.bmp", "b.bmp", "--output-dir", "out"}}) {
    const ConvertOptions options = Parse(arguments);
    EXPECT_EQ(options.outputDir, "out");
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"a.bmp", "b.bmp"}));
    EXPECT_EQ(options.jobs, 3u);
  }
}

}  // namespace
}  // namespace velmira
