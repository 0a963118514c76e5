#include "window/swatch.h"

#include <QPainter>

namespace velmira {

QColor ScreenColour(ColorWord word) {
  const Channels c = SplitColor(word);
  return QColor(c.red, c.green, c.blue);
}

Swatch::Swatch(QWidget* parent) : QWidget(parent) {}

void Swatch::PaintColour(ColorWord word) {
  colour_ = ScreenColour(word);
  update();
}

void Swatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace velmira
