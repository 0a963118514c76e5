#include "window/group_frame_style.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace velmira {

void GroupFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
  if (element != PE_FrameGroupBox) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // Below the caption, where Fusion puts it, in a shade of the background
  // like Fusion's, with its rounded corners.
  constexpr int kCaptionGap = 4;
  const int caption = std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                               option->fontMetrics.height());
  const QRectF frame =
      QRectF(option->rect.adjusted(0, caption + kCaptionGap, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(option->palette.window().color().darker(111));
  painter->setBrush(QColor(0, 0, 0, 3));
  painter->drawRoundedRect(frame, 2, 2);
  painter->restore();
}

}  // namespace velmira
