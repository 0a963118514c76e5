#pragma once

#include <QPushButton>

namespace velmira {

// A push button of the window. Besides a click and Space, Return or the
// keypad's Enter presses it while it has the focus; it is never a default
// button, so Enter elsewhere in the window presses nothing.
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  CommandButton(const QString& caption, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velmira
