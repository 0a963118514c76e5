// The yardstick for start-up time: the least a Qt Widgets program does to
// show a 400 x 300 picture in a window of its own. An argument WIDTHxHEIGHT
// makes the window that size instead (the picture stays at its top-left), to
// tell the cost of a window's area from the cost of what it shows.
#include <QApplication>
#include <QPainter>
#include <QStringList>
#include <QWidget>

#include "test_pattern.h"

namespace {

class PatternView : public QWidget {
 public:
  explicit PatternView(QSize size) : pattern_(velmira::bench::TestPattern()) {
    setFixedSize(size.isValid() ? size : pattern_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, pattern_); }

 private:
  QImage pattern_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QSize size;
  if (argc == 2) {
    const QStringList wh = QString::fromLatin1(argv[1]).split(u'x');
    if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
  }
  PatternView view(size);
  view.show();
  return QApplication::exec();
}
