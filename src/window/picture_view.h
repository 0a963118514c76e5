#pragma once

#include <QImage>
#include <QWidget>

namespace velmira {

// The frame of the displayed picture: the picture at its natural size from
// the frame's top-left corner, cut off at the frame's edges; where it does
// not reach, the window's own background shows. Where a layout pixel is
// more than one device pixel, picture pixels are drawn as blocks, never
// smoothed.
class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  void Show(QImage picture);
  const QImage& Shown() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace velmira
