// The window's backing store made ready before its first painting: that
// painting still covers the whole window, every widget in it.
#include "window/backing_store_pages.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "qt_test_support.h"

namespace velmira {
namespace {

class Patch : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

TEST(PreparedBackingStore, FirstPaintingStillCoversTheWholeWindow) {
  testing::EnsureApplication();
  QWidget window;
  window.resize(300, 200);
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, Qt::blue);
  window.setPalette(palette);
  auto* patch = new Patch(&window);
  patch->setGeometry(100, 50, 40, 30);
  window.show();
  PrepareBackingStore(window);
  ASSERT_EQ(window.backingStore()->size(), window.size());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(50);

  const auto* painted = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
  ASSERT_NE(painted, nullptr);
  EXPECT_EQ(painted->pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(painted->pixelColor(299, 199), QColor(Qt::blue));
  EXPECT_EQ(painted->pixelColor(120, 60), QColor(Qt::red));
}

}  // namespace
}  // namespace velmira
