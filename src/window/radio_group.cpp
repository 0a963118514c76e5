#include "window/radio_group.h"

#include <QVBoxLayout>

#include "window/group_frame_style.h"

namespace velmira {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  auto* frameStyle = new GroupFrameStyle;
  frameStyle->setParent(this);
  setStyle(frameStyle);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 2, 8, 4);
  column->setSpacing(0);
  for (qsizetype i = 0; i < items.size(); ++i) {
    auto* item = new QRadioButton(items[i], this);
    buttons_->addButton(item, static_cast<int>(i));
    column->addWidget(item);
  }
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (!checked) return;
    UpdateTabStop();
    emit Clicked();
  });
  connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) { Item(id)->setFocus(); });
  UpdateTabStop();
}

// Tabbing into the group lands on the selected item only (the first when none
// is selected); the arrow keys move between the items.
void RadioGroup::UpdateTabStop() {
  const int stop = ItemIndex() < 0 ? 0 : ItemIndex();
  for (int i = 0; i < ItemCount(); ++i) {
    Item(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::NoFocus);
  }
}

int RadioGroup::ItemIndex() const {
  return buttons_->checkedId();
}

void RadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* item = buttons_->button(index)) item->setChecked(true);
}

QRadioButton* RadioGroup::Item(int index) const {
  return static_cast<QRadioButton*>(buttons_->button(index));
}

int RadioGroup::ItemCount() const {
  return static_cast<int>(buttons_->buttons().size());
}

}  // namespace velmira
