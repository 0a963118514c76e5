#include "window/command_button.h"

#include <QKeyEvent>

namespace velmira {

CommandButton::CommandButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
  setAutoDefault(false);
  setDefault(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!enter || !plain) {
    QPushButton::keyPressEvent(event);
    return;
  }
  // One press per key stroke: holding the key down does not run the command
  // again and again.
  if (!event->isAutoRepeat()) click();
  event->accept();
}

}  // namespace velmira
