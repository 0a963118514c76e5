#include "window/japanese_qt_texts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>

#include "qt_test_support.h"

namespace velmira {
namespace {

TEST(JapaneseQtTexts, FileDialogsSpeakJapanese) {
  testing::EnsureApplication();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(folder + QStringLiteral("/qtbase_ja.qm"))) {
    GTEST_SKIP() << "Qt's Japanese translation is not installed (qt6-translations-l10n)";
  }
  InstallJapaneseQtTexts(*QApplication::instance());
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const auto* nameLabel = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  ASSERT_NE(nameLabel, nullptr);
  EXPECT_TRUE(nameLabel->text().startsWith(QString::fromUtf8("ファイル名")))
      << nameLabel->text().toStdString();
}

}  // namespace
}  // namespace velmira
