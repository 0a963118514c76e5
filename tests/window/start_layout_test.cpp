// The window as it stands right after start: every control's place, size,
// text, font, enabled state and tab position.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <vector>

#include "qt_test_support.h"
#include "window/filter_settings_global.h"
#include "window/tform1.h"

namespace velmira {
namespace {

struct FieldRow {
  const char* name;
  int left, top, width;
  const char* text;
};

struct ButtonRow {
  const char* name;
  int left, top, width, height;
  const char* caption;
  int fontPixels;
  bool enabled;
};

struct LabelRow {
  const char* name;
  int left, top;
  const char* caption;
  int fontPixels;
};

class StartState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  TForm1 form;
  QWidget* Control(const char* name) const {
    return form.Client()->findChild<QWidget*>(QString::fromLatin1(name));
  }
};

TEST_F(StartState, TextFieldsStandRightAlignedWithTheirStoredTexts) {
  const FieldRow rows[] = {
      {"Edit1", 16, 86, 49, "255"},        {"Edit2", 71, 86, 49, "0"},
      {"Edit3", 126, 86, 49, "0"},         {"Edit5", 200, 86, 49, "255"},
      {"Edit6", 255, 86, 49, "0"},         {"Edit7", 310, 86, 49, "0"},
      {"Edit4", 173, 157, 52, "50"},       {"Edit8", 75, 260, 86, "2.02334"},
      {"Edit9", 165, 260, 86, "2.126775"}, {"Edit10", 257, 260, 86, "1.970057"},
      {"Edit11", 75, 301, 86, "61.3"},     {"Edit12", 165, 301, 86, "147.26"},
      {"Edit13", 257, 301, 86, "11.52"},   {"Edit17", 3, 568, 49, "255"},
      {"Edit18", 59, 568, 49, "255"},      {"Edit19", 114, 568, 49, "0"},
      {"Edit14", 205, 568, 49, "?"},       {"Edit15", 261, 568, 49, "?"},
      {"Edit16", 316, 568, 49, "?"},
  };
  for (const FieldRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto* field = qobject_cast<QLineEdit*>(Control(row.name));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->geometry(), QRect(row.left, row.top, row.width, 27));
    EXPECT_EQ(field->text(), QString::fromUtf8(row.text));
    EXPECT_EQ(field->font().pixelSize(), 16);
    EXPECT_TRUE(field->alignment() & Qt::AlignRight);
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_TRUE(field->isEnabled());
  }
}

TEST_F(StartState, ButtonsCarryTheirCaptionsAndOnlyTheMeasuredConversionsAreDisabled) {
  const ButtonRow rows[] = {
      {"Button6", 114, 190, 159, 33, "かぶせる色と透明度を決める", 11, true},
      {"Button2", 18, 400, 157, 33, "画像ファイルの読み込み", 12, true},
      {"Button3", 18, 456, 157, 33, "乗算色変換 (1)", 11, false},
      {"Button7", 198, 456, 157, 34, "加算色変換 (2)", 11, false},
      {"Button10", 19, 495, 156, 33, "sRGBの乗算色変換", 11, true},
      {"Button11", 199, 495, 156, 34, "sRGBの加算色変換", 11, true},
      {"Button9", 114, 601, 140, 31, "加算色変換単発 sRGB", 11, true},
      {"Button8", 114, 638, 140, 27, "乗算色変換単発 sRGB", 11, true},
      {"Button5", 75, 720, 157, 33, "元の画像に戻す", 11, true},
      {"Button1", 67, 823, 178, 34, "変換後の画像を名前を付けて保存", 11, true},
      {"Button4", 75, 885, 157, 33, "close", 13, true},
  };
  for (const ButtonRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto* button = qobject_cast<QPushButton*>(Control(row.name));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(row.left, row.top, row.width, row.height));
    EXPECT_EQ(button->text(), QString::fromUtf8(row.caption));
    EXPECT_EQ(button->font().pixelSize(), row.fontPixels);
    EXPECT_EQ(button->isEnabled(), row.enabled);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
}

TEST_F(StartState, LabelsStandAtTheirPlacesAndFitTheirCaptions) {
  const LabelRow rows[] = {
      {"Label1", 38, 61, "R", 16},
      {"Label2", 91, 61, "G", 16},
      {"Label3", 150, 61, "B", 16},
      {"Label9", 222, 61, "R", 16},
      {"Label10", 275, 61, "G", 16},
      {"Label11", 334, 61, "B", 16},
      {"Label8", 37, 119, "乗算部分のフィルター", 16},
      {"Label12", 216, 119, "加算部分のフィルター", 16},
      {"Label5", 119, 160, "透明度", 16},
      {"Label4", 231, 160, "%", 16},
      {"Label13", 112, 235, "R", 16},
      {"Label14", 202, 235, "G", 16},
      {"Label15", 297, 235, "B", 16},
      {"Label16", 16, 263, "ガンマ値", 16},
      {"Label17", 8, 301, "最大輝度", 16},
      {"Label18", 8, 334, "\xEF\xBC\x88値255の輝度\xEF\xBC\x89", 16},
      {"Label6", 70, 381, "BMPファイルのみです\xE3\x80\x82", 11},
      {"Label19", 25, 543, "R", 16},
      {"Label20", 77, 543, "G", 16},
      {"Label21", 135, 543, "B", 16},
      {"Label26", 177, 571, "\xE2\x86\x92", 16},
      {"Label22", 228, 543, "R", 16},
      {"Label24", 280, 543, "G", 16},
      {"Label25", 341, 543, "B", 16},
      {"Label7", 138, 804, "BMPファイルのみです\xE3\x80\x82", 11},
  };
  for (const LabelRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto* label = qobject_cast<QLabel*>(Control(row.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), QPoint(row.left, row.top));
    EXPECT_EQ(label->text(), QString::fromUtf8(row.caption));
    EXPECT_EQ(label->font().pixelSize(), row.fontPixels);
    EXPECT_EQ(label->size(), label->sizeHint());
  }
}

TEST_F(StartState, SwatchesAndPictureFrameStandInPlace) {
  const struct {
    const char* name;
    int left, top;
    QColor colour;
  } swatches[] = {{"Shape1", 54, 24, Qt::red},
                  {"Shape2", 238, 24, Qt::red},
                  {"Shape4", 18, 601, Qt::white},
                  {"Shape3", 260, 601, Qt::white}};
  for (const auto& row : swatches) {
    SCOPED_TRACE(row.name);
    auto* swatch = qobject_cast<Swatch*>(Control(row.name));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->geometry(), QRect(row.left, row.top, 90, 31));
    EXPECT_EQ(swatch->Colour(), row.colour);
  }
  EXPECT_EQ(form.Image1->geometry(), QRect(376, 8, 1169, 793));
}

TEST_F(StartState, ModeChoiceShowsSRGBSelected) {
  EXPECT_EQ(form.RadioGroup1->geometry(), QRect(200, 352, 158, 81));
  EXPECT_EQ(form.RadioGroup1->title(), QString::fromUtf8("ガンマの選択"));
  ASSERT_EQ(form.RadioGroup1->ItemCount(), 2);
  EXPECT_EQ(form.RadioGroup1->Item(0)->text(), QString::fromUtf8("実測ガンマ値使用"));
  EXPECT_EQ(form.RadioGroup1->Item(1)->text(), QString::fromUtf8("sRGBのガンマ値使用"));
  EXPECT_EQ(form.RadioGroup1->ItemIndex(), 1);
}

TEST_F(StartState, WindowOpensAtItsOuterSizeFrameIncluded) {
  form.show();
  QApplication::processEvents();
  ASSERT_FALSE(form.windowHandle()->frameMargins().isNull());  // the platform draws a frame
  EXPECT_EQ(form.frameGeometry().size(), QSize(1573, 991));
}

TEST_F(StartState, FirstInTabOrderHasTheFocusOnceShown) {
  form.show();
  QApplication::setActiveWindow(&form);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), form.Button2);
}

TEST_F(StartState, CaptureHasRunOnce) {
  EXPECT_EQ(filterSettings, (FilterSettings{255, 0, 0, 255, 0, 0, 50}));
}

TEST_F(StartState, WindowCarriesItsCaptionAndShowsEveryControlWithoutScrolling) {
  EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("Velmira\u3000BMP画像用\u3000")));
  EXPECT_GT(form.windowTitle().size(), QString::fromUtf8("Velmira\u3000BMP画像用\u3000").size());
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(form.ScrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(form.ScrollArea()->verticalScrollBar()->isVisible());
  form.resize(600, 500);
  QApplication::processEvents();
  EXPECT_TRUE(form.ScrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(form.ScrollArea()->verticalScrollBar()->isVisible());
}

// The focus chain from Button2, with the mode choice reached through its items.
std::vector<QString> FocusChain(TForm1& form) {
  std::vector<QString> names;
  QWidget* w = form.Button2;
  do {
    if (w->focusPolicy() & Qt::TabFocus) {
      const QString name =
          w->parentWidget() == form.RadioGroup1 ? QStringLiteral("RadioGroup1") : w->objectName();
      if (!name.isEmpty() && (names.empty() || names.back() != name)) names.push_back(name);
    }
    w = w->nextInFocusChain();
  } while (w != form.Button2);
  return names;
}

TEST_F(StartState, TabOrderFollowsTheStoredOrder) {
  const char* expected[] = {
      "Button2", "Edit1",   "Button4", "Button1", "Edit4",       "Edit2",    "Edit3",    "Button5",
      "Button6", "Button3", "Edit5",   "Edit6",   "Edit7",       "Button7",  "Edit8",    "Edit9",
      "Edit10",  "Edit11",  "Edit12",  "Edit13",  "RadioGroup1", "Button10", "Button11", "Edit14",
      "Edit15",  "Edit16",  "Edit17",  "Edit18",  "Edit19",      "Button9",  "Button8"};
  std::vector<QString> chain = FocusChain(form);
  ASSERT_EQ(chain.size(), std::size(expected));
  for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i], expected[i]) << i;
}

}  // namespace
}  // namespace velmira
