#pragma once

class QCoreApplication;

namespace velmira {

// Makes Qt's own texts (file dialogs, message box buttons) Japanese, like the
// rest of the window, whatever the user's language. Without Qt's translation
// files installed, they stay in English.
void InstallJapaneseQtTexts(QCoreApplication& application);

}  // namespace velmira
