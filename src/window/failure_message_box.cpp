#include "window/failure_message_box.h"

#include <QMessageBox>
#include <string>

#include "colour/failure.h"
#include "window/application_title.h"

namespace velmira {

void ShowFailureMessage(QWidget* owner, std::string_view message) {
  const std::string shown = DisplayMessage(message);
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString::fromStdString(shown),
                  QMessageBox::Ok, owner);
  // Typed texts are quoted in messages; they must show as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("FailureMessage"));
  box.exec();
}

}  // namespace velmira
