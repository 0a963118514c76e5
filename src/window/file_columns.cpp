#include "window/file_columns.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QTreeView>

#include "window/window_messages.h"

namespace velmira {
namespace {

enum Column { kSize = 1, kType = 2, kDate = 3 };

}  // namespace

std::optional<QString> FileColumns::LocalText(const QModelIndex& index, const QLocale& locale) {
  const auto* files = qobject_cast<const QFileSystemModel*>(index.model());
  if (files == nullptr) return std::nullopt;
  const bool folder = files->isDir(index);
  switch (index.column()) {
    case kSize:
      if (folder) return std::nullopt;
      return locale.formattedDataSize(files->size(index));
    case kType:
      if (!folder) return std::nullopt;
      return QString::fromUtf8(window_messages::kFolderType);
    case kDate:
      return locale.toString(files->lastModified(index), QLocale::ShortFormat);
    default:
      return std::nullopt;
  }
}

void FileColumns::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (const std::optional<QString> text = LocalText(index, option->locale)) option->text = *text;
}

void WriteFileColumnsInDialogLocale(QFileDialog& dialog) {
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    details->setItemDelegate(new FileColumns(details));
  }
}

}  // namespace velmira
