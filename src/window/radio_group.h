#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace velmira {

// A captioned box of mutually exclusive items in one column, known by the
// index of the selected item (-1 when none is).
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* Item(int index) const;
  int ItemCount() const;

 signals:
  // An item became selected, by the user or by SetItemIndex.
  void Clicked();

 private:
  void UpdateTabStop();

  QButtonGroup* buttons_;
};

}  // namespace velmira
