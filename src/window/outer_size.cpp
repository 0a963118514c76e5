#include "window/outer_size.h"

#include <QEvent>
#include <QMargins>
#include <QWidget>
#include <QWindow>

namespace velmira {
namespace {

// Watches the window's first events until its frame is known, sizes it once
// and leaves.
class OuterSizeFitter : public QObject {
 public:
  OuterSizeFitter(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && IsPlacement(event->type()) && window_->windowHandle() != nullptr) {
      const QMargins frame = window_->windowHandle()->frameMargins();
      if (!frame.isNull()) {
        window_->removeEventFilter(this);
        window_->resize(outer_.shrunkBy(frame));
        deleteLater();
      }
    }
    return false;
  }

 private:
  static bool IsPlacement(QEvent::Type type) {
    return type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize;
  }

  QWidget* window_;
  QSize outer_;
};

}  // namespace

void KeepOuterSize(QWidget* window, QSize outer) {
  new OuterSizeFitter(window, outer);
}

}  // namespace velmira
