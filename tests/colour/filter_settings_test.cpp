#include "colour/filter_settings.h"

#include <gtest/gtest.h>

#include "colour/failure.h"

namespace velmira {
namespace {

FilterTexts Defaults() {
  return {"255", "0", "0", "255", "0", "0", "50"};
}

TEST(CaptureFilterSettings, StartsFromZeroAndTakesTheDefaultTexts) {
  FilterSettings settings;
  EXPECT_EQ(settings, (FilterSettings{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(CaptureFilterSettings(settings, Defaults()));
  EXPECT_EQ(settings, (FilterSettings{255, 0, 0, 255, 0, 0, 50}));
}

TEST(CaptureFilterSettings, CapsOnlyTransparencyAbove100) {
  struct Case {
    const char* text;
    std::int32_t tt;
    bool capped;
  };
  for (const Case& c : {Case{"150", 100, true},
                        {"100", 100, false},
                        {"-20", -20, false},
                        {"0100", 100, false},
                        {"2147483647", 100, true}}) {
    FilterTexts texts = Defaults();
    texts.tt = c.text;
    FilterSettings settings;
    EXPECT_EQ(CaptureFilterSettings(settings, texts), c.capped) << c.text;
    EXPECT_EQ(settings.tt, c.tt) << c.text;
  }
}

TEST(CaptureFilterSettings, ComponentsAreNotRangeChecked) {
  FilterSettings settings;
  CaptureFilterSettings(settings, {"300", "-20", "$FFFFFFFF", "256", "-2147483648", "0", "0"});
  EXPECT_EQ(settings, (FilterSettings{300, -20, -1, 256, -2147483647 - 1, 0, 0}));
}

TEST(CaptureFilterSettings, AFailureKeepsWhatWasParsedBeforeIt) {
  FilterSettings settings{1, 2, 3, 4, 5, 6, 7};
  FilterTexts texts = Defaults();
  texts.bb = "abc";
  texts.tt = "500";  // never reached, so never capped
  try {
    CaptureFilterSettings(settings, texts);
    FAIL() << "accepted abc";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), "''abc'' は整数ではありません");
  }
  EXPECT_EQ(settings, (FilterSettings{255, 0, 3, 4, 5, 6, 7}));
}

TEST(CaptureFilterSettings, TheFirstBadTextInCaptureOrderIsReported) {
  FilterTexts texts = Defaults();
  texts.tt = "bad tt";
  texts.rra = "bad rra";  // additive red comes before the transparency
  FilterSettings settings;
  try {
    CaptureFilterSettings(settings, texts);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), "''bad rra'' は整数ではありません");
  }
}

}  // namespace
}  // namespace velmira
