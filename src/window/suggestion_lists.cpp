#include "window/suggestion_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace velmira {
namespace {

// Watches one list; runs before the completer's own watcher, which would
// swallow the press.
class ClickPasser : public QObject {
 public:
  ClickPasser(QWidget* list, QObject* owner) : QObject(owner) { list->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* list = static_cast<QWidget*>(watched);
    const auto* press = static_cast<QMouseEvent*>(event);
    if (list->rect().contains(press->position().toPoint())) return false;
    list->hide();
    PassOn(*press);
    return true;
  }

 private:
  // Delivered through the window under the pointer, as the window system
  // would have delivered it, so the release that follows reaches the same
  // widget and completes the click.
  static void PassOn(const QMouseEvent& press) {
    const QPoint global = press.globalPosition().toPoint();
    QWidget* aimed = QApplication::widgetAt(global);
    if (aimed == nullptr || aimed->window()->windowHandle() == nullptr) return;
    QWindow* window = aimed->window()->windowHandle();
    const QPointF local = window->mapFromGlobal(global);
    QMouseEvent again(QEvent::MouseButtonPress, local, local, press.globalPosition(),
                      press.button(), press.buttons(), press.modifiers());
    QApplication::sendEvent(window, &again);
  }
};

}  // namespace

void PassClicksBesideSuggestionLists(QWidget& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    new ClickPasser(completer->popup(), completer);
  }
}

void CloseSuggestionLists(QWidget& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) completer->popup()->hide();
}

}  // namespace velmira
