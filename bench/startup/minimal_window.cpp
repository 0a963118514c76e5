// The yardstick for start-up time: the least a Qt Widgets program does to
// show a 400 x 300 picture in a window of its own.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "test_pattern.h"

namespace {

class PatternView : public QWidget {
 public:
  PatternView() : pattern_(velmira::bench::TestPattern()) { setFixedSize(pattern_.size()); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, pattern_); }

 private:
  QImage pattern_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  PatternView view;
  view.show();
  return QApplication::exec();
}
