#include "picture/whole_picture_conversion.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/failure.h"
#include "colour/measured_model.h"

namespace velmira {
namespace {

const DisplayModel kDefaultModel{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};

Bitmap Picture24(int width, int height) {
  BitmapFormat format;
  format.bitsPerPixel = 24;
  return Bitmap(width, height, format);
}

// Every channel value on every channel: pixel x holds (x, 255 - x, x * 7 mod 256).
Bitmap AllChannelValues() {
  Bitmap picture = Picture24(256, 2);
  for (int x = 0; x < 256; ++x) {
    picture.SetPixel(x, 0, PackColor(x, 255 - x, (x * 7) & 255));
    picture.SetPixel(x, 1, PackColor((x * 31) & 255, x, 255 - x));
  }
  return picture;
}

// The definition: each pixel read, converted and written before the next.
Bitmap ConvertPixelByPixel(Bitmap picture, const ColourRule& rule) {
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      picture.SetPixel(x, y, PackColor(rule.colour(SplitColor(picture.Pixel(x, y)))));
    }
  }
  return picture;
}

void ExpectSamePixels(const Bitmap& a, const Bitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int x = 0; x < a.Width(); ++x) {
    for (int y = 0; y < a.Height(); ++y) {
      ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

TEST(WholePictureConversion, TablesEqualThePixelByPixelEvaluationForEveryValue) {
  const FilterSettings settings[] = {
      {255, 0, 0, 255, 0, 0, 50},      {0, 128, 255, 0, 128, 255, 25}, {300, -20, 7, 9, -5, 256, 0},
      {17, 99, 250, 250, 99, 17, 100}, {255, 255, 255, 0, 0, 0, -50},
  };
  DisplayModel odd = kDefaultModel;
  odd.gammaG = 1.0;   // an integral exponent takes the other path of Power
  odd.maxB = -11.52;  // a negative maximum cancels
  const Bitmap original = AllChannelValues();
  for (const FilterSettings& s : settings) {
    std::vector<ColourRule> rules = {SRGBMultiplyRule(s), SRGBAddRule(s)};
    if (s.tt >= 0) {
      for (const DisplayModel& model : {kDefaultModel, odd}) {
        if (s.rr < 0 || s.gg < 0 || s.bb < 0 || s.rra < 0 || s.gga < 0 || s.bba < 0) continue;
        rules.push_back(
            MeasuredMultiplyRule(model, s.tt, WorkOutFilterLuminances(model, {s.rr, s.gg, s.bb})));
        rules.push_back(MeasuredAddRule(model, s));
      }
    }
    for (const ColourRule& rule : rules) {
      Bitmap converted = original;
      std::int64_t count = 0;
      ConvertWholePicture(converted, rule, count);
      EXPECT_EQ(count, 512);
      ExpectSamePixels(converted, ConvertPixelByPixel(original, rule));
    }
  }
}

// Red 0 fails (0 to a negative integral power); every other pixel converts.
struct FailingAtOnePixel : ::testing::Test {
  FailingAtOnePixel() {
    model.gammaR = -1.0;
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 16; ++y) original.SetPixel(x, y, PackColor(10 + x, 20 + y, 200));
    }
    original.SetPixel(5, 10, PackColor(0, 1, 2));
    original.SetPixel(7, 15, PackColor(0, 1, 2));
  }
  DisplayModel model = kDefaultModel;
  Bitmap original = Picture24(8, 16);
};

TEST_F(FailingAtOnePixel, ConvertsExactlyThePixelsBeforeItAndRaisesItsFailure) {
  const FilterSettings settings{128, 64, 32, 0, 0, 0, 40};
  const ColourRule rule =
      MeasuredMultiplyRule(model, settings.tt, WorkOutFilterLuminances(model, {128, 64, 32}));
  Bitmap converted = original;
  std::int64_t count = -1;
  EXPECT_THROW(ConvertWholePicture(converted, rule, count), EZeroDivide);
  EXPECT_EQ(count, 5 * 16 + 10);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 16; ++y) {
      const bool before = x < 5 || (x == 5 && y < 10);
      const ColorWord expected =
          before ? PackColor(rule.colour(SplitColor(original.Pixel(x, y)))) : original.Pixel(x, y);
      ASSERT_EQ(converted.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(FailingAtOnePixel, TheFirstFailingStepOfThePixelDecidesTheFailure) {
  // With a negative transparency every green and blue value above 0 fails
  // late (a negative mixed luminance); red 0 fails early, at its luminance.
  const ColourRule rule =
      MeasuredMultiplyRule(model, -50, WorkOutFilterLuminances(model, {9, 0, 0}));
  Bitmap converted = original;
  std::int64_t count = -1;
  EXPECT_THROW(ConvertWholePicture(converted, rule, count), EInvalidOp);  // (0, 0): green 20
  converted.SetPixel(0, 0, PackColor(0, 20, 200));
  EXPECT_THROW(ConvertWholePicture(converted, rule, count), EZeroDivide);  // red first
  EXPECT_EQ(count, 0);
}

TEST(WholePictureConversion, EmptyAndThinPictures) {
  const FilterSettings settings{255, 0, 0, 255, 0, 0, 50};
  Bitmap empty;
  std::int64_t count = -1;
  ConvertWholePicture(empty, SRGBMultiplyRule(settings), count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(empty.IsEmpty());

  for (const auto& [w, h] : {std::pair{1, 37}, std::pair{37, 1}}) {
    Bitmap thin = Picture24(w, h);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) thin.SetPixel(x, y, PackColor(x * 7, y * 7, 255));
    Bitmap converted = thin;
    ConvertWholePicture(converted, SRGBAddRule(settings), count);
    EXPECT_EQ(count, w * h);
    ExpectSamePixels(converted, ConvertPixelByPixel(thin, SRGBAddRule(settings)));
  }
}

TEST(WholePictureConversion, ALightThatFailsFailsOnlyAtAPixel) {
  DisplayModel model = kDefaultModel;
  const FilterSettings settings{0, 0, 0, -1, 0, 0, 50};  // Power of a negative base
  Bitmap empty;
  std::int64_t count = -1;
  ConvertWholePicture(empty, MeasuredAddRule(model, settings), count);  // no pixel, no failure
  Bitmap one = Picture24(3, 3);
  EXPECT_THROW(ConvertWholePicture(one, MeasuredAddRule(model, settings), count), EInvalidOp);
  EXPECT_EQ(count, 0);
  // The pixel's own luminances come first: red 0 with gamma -1 divides by zero.
  model.gammaR = -1.0;
  EXPECT_THROW(ConvertWholePicture(one, MeasuredAddRule(model, settings), count), EZeroDivide);
}

TEST(WholePictureConversion, PalettedPicturesTakeTheNearestTableColour) {
  BitmapFormat format;
  format.bitsPerPixel = 8;
  format.colourTable = {PackColor(0, 0, 0), PackColor(255, 255, 255), PackColor(255, 0, 0),
                        PackColor(128, 0, 0), PackColor(255, 188, 188)};
  Bitmap picture(4, 3, format);  // every index 0: black
  picture.SetPixel(1, 1, PackColor(255, 255, 255));
  picture.SetPixel(2, 2, PackColor(255, 0, 0));
  const ColourRule rule = SRGBAddRule({0, 0, 0, 255, 0, 0, 50});
  std::int64_t count = 0;
  ConvertWholePicture(picture, rule, count);
  EXPECT_EQ(picture.Format().colourTable, format.colourTable);
  EXPECT_EQ(picture.BitsPerPixel(), 8);
  EXPECT_EQ(picture.Pixel(0, 0), PackColor(128, 0, 0));      // black -> 188, 0, 0
  EXPECT_EQ(picture.Pixel(1, 1), PackColor(255, 188, 188));  // white -> 255, 188, 188
  EXPECT_EQ(picture.Pixel(2, 2), PackColor(255, 0, 0));
}

TEST(WholePictureConversion, SixteenBitPicturesTakeAReducedColour) {
  BitmapFormat format;
  format.bitsPerPixel = 16;  // 5 bits a channel
  Bitmap picture(2, 2, format);
  picture.SetPixel(0, 0, PackColor(255, 255, 255));
  const ColourRule rule = SRGBMultiplyRule({255, 0, 0, 0, 0, 0, 50});
  Bitmap expected = ConvertPixelByPixel(picture, rule);
  std::int64_t count = 0;
  ConvertWholePicture(picture, rule, count);
  ExpectSamePixels(picture, expected);
  EXPECT_EQ(picture.BitsPerPixel(), 16);
  EXPECT_NE(picture.Pixel(0, 0), PackColor(255, 188, 188));  // 188 has no 5-bit form
}

}  // namespace
}  // namespace velmira
