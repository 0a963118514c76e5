#pragma once

#include <QLocale>

class QCoreApplication;

namespace velmira {

// Makes Qt's own texts (file dialogs, message box buttons) Japanese, like the
// rest of the window, whatever the user's language: Qt's translation, and
// Japanese as the default locale, which names file types in the dialogs.
// Without Qt's translation files installed, the texts stay in English.
void InstallJapaneseQtTexts(QCoreApplication& application);

// The locale of the window's language.
QLocale JapaneseLocale();

}  // namespace velmira
