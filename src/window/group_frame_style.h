#pragma once

#include <QProxyStyle>

namespace velmira {

// The application's style, but for the frame of a group box, which it draws
// as a line of its own. Fusion draws that frame from an image file, and
// reading the image loads every image format plugin installed first, during
// the window's first paint; nothing else of the window needs them.
class GroupFrameStyle : public QProxyStyle {
  Q_OBJECT

 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace velmira
