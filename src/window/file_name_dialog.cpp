#include "window/file_name_dialog.h"

#include <QFile>
#include <QFileInfo>

#include "window/file_columns.h"
#include "window/japanese_qt_texts.h"
#include "window/suggestion_lists.h"

namespace velmira {

FileNameDialog::FileNameDialog(QFileDialog::AcceptMode mode, QWidget* owner)
    : QObject(owner), mode_(mode), owner_(owner) {}

void FileNameDialog::Prepare(QFileDialog& dialog) const {
  dialog.setAcceptMode(mode_);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's widget dialog rather than a desktop's own, so its texts follow the
  // Japanese translation and it behaves the same everywhere.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setLocale(JapaneseLocale());
  WriteFileColumnsInDialogLocale(dialog);
  PassClicksBesideSuggestionLists(dialog);
  if (!lastConfirmed_.isEmpty()) {
    // Into the name's folder first: the dialog lists folders in the
    // background, so a path in another folder would not show at once.
    const QFileInfo last(lastConfirmed_);
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
  }
}

std::optional<std::string> FileNameDialog::Execute() {
  QFileDialog dialog(owner_);
  Prepare(dialog);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  CloseSuggestionLists(dialog);
  const QStringList chosen = dialog.selectedFiles();
  if (!confirmed || chosen.isEmpty()) return std::nullopt;
  lastConfirmed_ = chosen.first();
  return QFile::encodeName(lastConfirmed_).toStdString();
}

}  // namespace velmira
