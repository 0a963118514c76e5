#include "window/window_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmira {
namespace {

// Drawn on a 64 x 64 grid, like the SVG.
void PaintIcon(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(4, 4, 56, 56);
  QPainterPath picture;
  picture.addRoundedRect(frame, 6, 6);
  painter.setClipPath(picture);
  painter.fillRect(frame, QColor(0x22, 0x38, 0x6a));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xff, 0xd2, 0x4a));
  painter.drawEllipse(QPointF(22, 22), 8, 8);
  QPainterPath ground(QPointF(4, 44));
  ground.quadTo(20, 32, 34, 42);
  ground.quadTo(48, 52, 60, 38);
  ground.lineTo(60, 60);
  ground.lineTo(4, 60);
  ground.closeSubpath();
  painter.fillPath(ground, QColor(0xd9, 0x8a, 0x1e));
  QPainterPath sheet(QPointF(34, 4));
  sheet.lineTo(60, 4);
  sheet.lineTo(60, 60);
  sheet.lineTo(18, 60);
  sheet.closeSubpath();
  painter.fillPath(sheet, QColor(0xff, 0x1e, 0x1e, 115));
  painter.setClipping(false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x14, 0x14, 0x14), 2));
  painter.drawRoundedRect(frame, 6, 6);
}

QPixmap IconAt(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.scale(size / 64.0, size / 64.0);
  PaintIcon(painter);
  return pixmap;
}

}  // namespace

QIcon WindowIcon() {
  // Every size is painted and sent to the window system as the window is
  // made, before it can show anything: only the sizes task bars and window
  // lists use (menus take the installed SVG).
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(IconAt(size));
  return icon;
}

}  // namespace velmira
