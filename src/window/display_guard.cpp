#include "window/display_guard.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "window/window_messages.h"

namespace velmira {
namespace {

// The context's texts are static strings of Qt's, so pointers to them last.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};

// Messages Qt writes while its platform comes up; dropped when that fails.
std::vector<HeldMessage>& Held() {
  static std::vector<HeldMessage> held;
  return held;
}

QtMessageHandler previousHandler = nullptr;

void HoldOrGiveUp(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(NoDisplaySentence(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  Held().push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

const char* NoDisplaySentence() {
  return window_messages::kNoDisplay;
}

DisplayGuard::DisplayGuard() {
  previousHandler = qInstallMessageHandler(&HoldOrGiveUp);
}

DisplayGuard::~DisplayGuard() {
  qInstallMessageHandler(previousHandler);
  std::vector<HeldMessage> held = std::move(Held());
  Held().clear();
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file, m.line, m.function, m.category);
    qt_message_output(m.type, context, m.text);
  }
}

}  // namespace velmira
