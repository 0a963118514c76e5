#include "qt_test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "colour/checked_arithmetic.h"

namespace velmira::testing {

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "window_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the process's other static
  // objects at exit crashes once a window has been shown.
  static QApplication* application = new QApplication(argc, argv);
  Q_UNUSED(application);
  EstablishArithmeticSettings();
}

ModalHandler::ModalHandler(std::function<void(QWidget*)> handle)
    : handle_(std::move(handle)), timer_(new QTimer) {
  int polls = 0;
  QObject::connect(timer_, &QTimer::timeout, [this, polls]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      if (++polls > 500) timer_->stop();
      return;
    }
    timer_->stop();
    seen_ = true;
    handle_(modal);
  });
  timer_->start(10);
}

ModalHandler::~ModalHandler() {
  delete timer_;
}

std::function<void(QWidget*)> AnswerMessage(ShownMessage* into) {
  return [into](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      modal->close();
      return;
    }
    into->title = box->windowTitle();
    into->text = box->text();
    into->errorIcon = box->icon() == QMessageBox::Critical;
    into->onlyOk = box->buttons().size() == 1 && box->standardButtons() == QMessageBox::Ok;
    into->plainText = box->textFormat() == Qt::PlainText;
    box->button(QMessageBox::Ok)->click();
  };
}

ShownMessage MessageOf(const std::function<void()>& command) {
  ShownMessage shown;
  ModalHandler handler(AnswerMessage(&shown));
  command();
  return shown;
}

}  // namespace velmira::testing
