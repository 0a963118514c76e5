#pragma once

#include <QFileDialog>
#include <optional>
#include <string>

namespace velmira {

// Qt's own file dialog with nothing set beyond its defaults: every file is
// listed, no extension is added, an existing file is replaced without a
// question and a typed name need not exist. Each dialog opens with the name
// last confirmed in it.
class FileNameDialog : public QFileDialog {
  Q_OBJECT

 public:
  FileNameDialog(AcceptMode mode, QWidget* parent);

  // The confirmed file's full path (UTF-8), or nullopt when cancelled.
  std::optional<std::string> Execute();

 private:
  QString lastConfirmed_;
};

}  // namespace velmira
