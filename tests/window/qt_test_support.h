#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace velmira::testing {

// The one QApplication of the test process, created on first use.
void EnsureApplication();

// Arms a watcher that waits for the next modal widget to open, passes it to
// `handle` (which must close it) and stops. Without a modal widget within a
// few seconds the watcher gives up, so a test that expected one fails
// instead of hanging; `Seen()` says whether one came.
class ModalHandler {
 public:
  explicit ModalHandler(std::function<void(QWidget*)> handle);
  ~ModalHandler();
  bool Seen() const { return seen_; }

 private:
  std::function<void(QWidget*)> handle_;
  bool seen_ = false;
  class QTimer* timer_;
};

// What a failure message box showed.
struct ShownMessage {
  QString title;
  QString text;
  bool errorIcon = false;
  bool onlyOk = false;
  bool plainText = false;
};

// A handler for ModalHandler that records a message box and presses OK.
std::function<void(QWidget*)> AnswerMessage(ShownMessage* into);

// Runs `command`, answering the message box it opens; nullopt-like empty
// title means no box appeared.
ShownMessage MessageOf(const std::function<void()>& command);

}  // namespace velmira::testing
