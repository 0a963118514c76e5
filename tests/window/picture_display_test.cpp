// How colour words reach the screen: the swatches and the displayed picture.
#include <gtest/gtest.h>

#include "colour/colour_word.h"
#include "window/displayed_image.h"
#include "window/swatch.h"

namespace velmira {
namespace {

TEST(ScreenColour, ShowsTheLowThreeBytesOfTheWord) {
  const struct {
    ColorWord word;
    QColor shown;
  } cases[] = {
      {PackColor(255, 188, 0), QColor(255, 188, 0)},
      {PackColor(256, 0, 0), QColor(0, 1, 0)},       // red carries into green
      {PackColor(0, 0, 256), QColor(0, 0, 0)},       // blue's carry leaves the colour
      {PackColor(-1, 0, 0), QColor(255, 255, 255)},  // all bits set
      {PackColor(0, -1, 0), QColor(0, 255, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenColour(c.word), c.shown) << std::hex << c.word;
}

TEST(DisplayedImage, KeepsEveryPixelInPlaceWithChannelsInQtOrder) {
  Bitmap picture(3, 2, BitmapFormat{});
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y) picture.SetPixel(x, y, PackColor(10 * x + y, 100 + x, 200 + y));
  }
  const QImage shown = DisplayedImage(picture);
  ASSERT_EQ(shown.size(), QSize(3, 2));
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(shown.pixel(x, y), qRgb(10 * x + y, 100 + x, 200 + y)) << x << "," << y;
    }
  }
}

TEST(DisplayedImage, OfAnEmptyPictureIsEmpty) {
  EXPECT_TRUE(DisplayedImage(Bitmap()).isNull());
}

}  // namespace
}  // namespace velmira
