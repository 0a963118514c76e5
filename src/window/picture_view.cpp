#include "window/picture_view.h"

#include <QPainter>
#include <utility>

namespace velmira {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureView::Show(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // On a screen of more than one device pixel per layout pixel each picture
  // pixel becomes a block of device pixels in its own colour: a tool for
  // judging colours shows no colour that is not in the picture.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPoint(0, 0), picture_);
}

}  // namespace velmira
