// How colour words reach the screen: the swatches and the displayed picture.
#include <gtest/gtest.h>

#include <QSet>

#include "colour/colour_word.h"
#include "qt_test_support.h"
#include "window/displayed_image.h"
#include "window/picture_view.h"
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

// Every pixel where the picture has it, red from the colour word's low byte.
void ExpectShownAsStored(const Bitmap& picture) {
  const QImage shown = DisplayedImage(picture);
  ASSERT_EQ(shown.size(), QSize(picture.Width(), picture.Height()));
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      const Channels c = SplitColor(picture.Pixel(x, y));
      EXPECT_EQ(shown.pixel(x, y), qRgb(c.red, c.green, c.blue)) << x << "," << y;
    }
  }
}

TEST(DisplayedImage, KeepsEveryPixelInPlaceWhateverTheStoredFormat) {
  BitmapFormat bottomUp;
  BitmapFormat topDown;
  topDown.topDown = true;
  BitmapFormat paletted;
  paletted.bitsPerPixel = 8;
  for (int i = 0; i < 256; ++i) paletted.colourTable.push_back(PackColor(i, 255 - i, i / 2));
  BitmapFormat thirtyTwo;
  thirtyTwo.bitsPerPixel = 32;
  for (const BitmapFormat& format : {bottomUp, topDown, paletted, thirtyTwo}) {
    SCOPED_TRACE(format.bitsPerPixel);
    Bitmap picture(5, 3, format);
    for (int x = 0; x < 5; ++x) {
      for (int y = 0; y < 3; ++y) picture.SetPixel(x, y, PackColor(40 * x + y, 100 + x, 200 + y));
    }
    ExpectShownAsStored(picture);
  }
  Bitmap picture(2, 1, bottomUp);
  picture.SetPixel(0, 0, PackColor(1, 2, 3));
  EXPECT_EQ(DisplayedImage(picture).pixel(0, 0), qRgb(1, 2, 3));
}

TEST(DisplayedImage, OfAPictureOfSeveralMegabytesHoldsEveryPixel) {
  // Large enough for the shown picture to be held in huge pages.
  Bitmap picture(900, 700, BitmapFormat{});
  for (int x = 0; x < 900; ++x) {
    for (int y = 0; y < 700; ++y)
      picture.SetPixel(x, y, PackColor(x % 256, y % 256, (x + y) % 256));
  }
  QImage shown = DisplayedImage(picture);
  const QImage copy = shown;  // shares the pixels until one of them is written
  ASSERT_EQ(shown.size(), QSize(900, 700));
  int wrong = 0;
  for (int x = 0; x < 900; ++x) {
    for (int y = 0; y < 700; ++y)
      wrong += shown.pixel(x, y) != qRgb(x % 256, y % 256, (x + y) % 256);
  }
  EXPECT_EQ(wrong, 0);
  shown.setPixel(0, 0, qRgb(1, 2, 3));
  EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(DisplayedImage, OfAnEmptyPictureIsEmpty) {
  EXPECT_TRUE(DisplayedImage(Bitmap()).isNull());
}

// The frame drawn on a device of `ratio` device pixels per layout pixel, as a
// screen with a scale factor has it.
QImage DrawnAt(const PictureView& view, qreal ratio) {
  const QSize device = (QSizeF(view.size()) * ratio).toSize();
  QImage drawn(device, QImage::Format_RGB32);
  drawn.setDevicePixelRatio(ratio);
  drawn.fill(Qt::black);
  const_cast<PictureView&>(view).render(&drawn);
  return drawn;
}

TEST(PictureView, DrawsPicturePixelsAsBlocksOnScaledScreens) {
  testing::EnsureApplication();
  // Neighbours far apart in colour, where any smoothing would show.
  QImage picture(6, 4, QImage::Format_RGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      picture.setPixel(x, y, (x + y) % 2 ? qRgb(250, 10 * x, 30 * y) : qRgb(5, 200, 40 * x));
      colours.insert(picture.pixel(x, y));
    }
  }
  PictureView view;
  view.resize(6, 4);
  view.Show(picture);
  for (qreal ratio : {2.0, 1.5, 3.0}) {
    SCOPED_TRACE(ratio);
    const QImage drawn = DrawnAt(view, ratio);
    int foreign = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) foreign += !colours.contains(drawn.pixel(x, y));
    }
    EXPECT_EQ(foreign, 0);
    if (ratio == 2.0) {
      // Whole blocks: every device pixel shows the picture pixel it lies in.
      for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          ASSERT_EQ(drawn.pixel(x, y), picture.pixel(x / 2, y / 2)) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmira
