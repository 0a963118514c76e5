#include "window/file_columns.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QTreeView>

namespace velmira {
namespace {

enum Column { kSize = 1, kDate = 3 };

}  // namespace

std::optional<QString> FileColumns::LocalText(const QModelIndex& index, const QLocale& locale) {
  const auto* files = qobject_cast<const QFileSystemModel*>(index.model());
  if (files == nullptr || files->isDir(index)) return std::nullopt;
  if (index.column() == kSize) return locale.formattedDataSize(files->size(index));
  if (index.column() == kDate) {
    return locale.toString(files->lastModified(index), QLocale::ShortFormat);
  }
  return std::nullopt;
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
