#pragma once

#include <string_view>

class QWidget;

namespace velmira {

// Shows a failed command's message as the application reports every failure:
// modal, titled with the application title, the message under the full-stop
// rule, an error icon and a single OK button. Returns when OK is pressed.
void ShowFailureMessage(QWidget* owner, std::string_view message);

}  // namespace velmira
