// What assistive tools learn of the window through Qt's accessibility
// interface: a Japanese name for every control that takes input or shows a
// colour, and the swatches' colours in numbers.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include "qt_test_support.h"
#include "window/tform1.h"

namespace velmira {
namespace {

class Accessibility : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  TForm1 form;

  static QString Told(QWidget* control, QAccessible::Text what) {
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(control);
    return told == nullptr ? QString() : told->text(what);
  }
  static bool IsJapanese(const QString& text) {
    for (QChar c : text) {
      if (c.unicode() >= 0x3040 && c.unicode() <= 0x9fff) return true;  // kana and kanji
    }
    return false;
  }
};

TEST_F(Accessibility, EveryFieldButtonSwatchAndTheModeChoiceHasItsOwnJapaneseName) {
  QList<QWidget*> controls;
  for (QLineEdit* field : form.Client()->findChildren<QLineEdit*>()) controls.push_back(field);
  for (QPushButton* button : form.Client()->findChildren<QPushButton*>())
    controls.push_back(button);
  for (Swatch* swatch : form.Client()->findChildren<Swatch*>()) controls.push_back(swatch);
  controls.push_back(form.RadioGroup1);
  ASSERT_EQ(controls.size(), 19 + 11 + 4 + 1);
  QSet<QString> names;
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    const QString name = Told(control, QAccessible::Name);
    EXPECT_TRUE(IsJapanese(name)) << name.toStdString();
    names.insert(name);
  }
  EXPECT_EQ(names.size(), controls.size());  // no two alike

  const struct {
    QWidget* control;
    const char* name;
  } spots[] = {
      {form.Edit1, "乗算フィルター 赤"},
      {form.Edit7, "加算フィルター 青"},
      {form.Edit4, "透明度 パーセント"},
      {form.Edit12, "最大輝度 緑"},
      {form.Edit19, "単発変換の元の色 青"},
      {form.Edit14, "単発変換の結果 赤"},
      {form.Button4, "閉じる"},
      {form.RadioGroup1, "ガンマの選択"},
      {form.Shape1, "乗算フィルターの色"},
      {form.Shape3, "単発変換の結果の色"},
  };
  for (const auto& spot : spots) {
    EXPECT_EQ(Told(spot.control, QAccessible::Name), QString::fromUtf8(spot.name));
  }
}

TEST_F(Accessibility, SwatchesAreGraphicsDescribedByTheirColourInNumbers) {
  for (Swatch* swatch : {form.Shape1, form.Shape2, form.Shape3, form.Shape4}) {
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(swatch);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Graphic);
  }
  EXPECT_EQ(Told(form.Shape1, QAccessible::Description), QString::fromUtf8("赤 255、緑 0、青 0"));
  EXPECT_EQ(Told(form.Shape3, QAccessible::Description),
            QString::fromUtf8("赤 255、緑 255、青 255"));  // white until painted
  form.Button8->click();
  EXPECT_EQ(Told(form.Shape3, QAccessible::Description), QString::fromUtf8("赤 255、緑 188、青 0"));
  EXPECT_EQ(Told(form.Shape4, QAccessible::Description), QString::fromUtf8("赤 255、緑 255、青 0"));
}

}  // namespace
}  // namespace velmira
