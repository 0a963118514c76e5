#include "window/japanese_qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmira {

void InstallJapaneseQtTexts(QCoreApplication& application) {
  QLocale::setDefault(JapaneseLocale());
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

QLocale JapaneseLocale() {
  return QLocale(QLocale::Japanese, QLocale::Japan);
}

}  // namespace velmira
