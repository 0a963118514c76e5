#include "window/file_name_dialog.h"

#include <QFileInfo>

namespace velmira {

FileNameDialog::FileNameDialog(AcceptMode mode, QWidget* parent) : QFileDialog(parent) {
  setAcceptMode(mode);
  setFileMode(AnyFile);
  // Qt's widget dialog rather than a desktop's own, so its texts follow the
  // Japanese translation and it behaves the same everywhere.
  setOption(DontUseNativeDialog, true);
  setOption(DontConfirmOverwrite, true);
}

std::optional<std::string> FileNameDialog::Execute() {
  if (!lastConfirmed_.isEmpty()) {
    // Into the name's folder first: the dialog lists folders in the
    // background, so a path in another folder would not show at once.
    const QFileInfo last(lastConfirmed_);
    setDirectory(last.absolutePath());
    selectFile(last.fileName());
  }
  if (exec() != Accepted) return std::nullopt;
  const QStringList chosen = selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  lastConfirmed_ = chosen.first();
  return lastConfirmed_.toStdString();
}

}  // namespace velmira
