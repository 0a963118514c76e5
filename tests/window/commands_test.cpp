// The window's own commands: capture, calculator, mode choice, close, and
// how a failing command is reported and what it leaves behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "colour/failure.h"
#include "colour/srgb_model.h"
#include "qt_test_support.h"
#include "window/application_title.h"
#include "window/filter_settings_global.h"
#include "window/swatch.h"
#include "window/tform1.h"

namespace velmira {
namespace {

using testing::MessageOf;
using testing::ShownMessage;

class Commands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  TForm1 form;

  // Clicks a button and answers the failure message it brings up.
  ShownMessage FailureOf(QPushButton* button) {
    return MessageOf([button] { button->click(); });
  }
  static QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }
};

TEST_F(Commands, CalculatorWithTheStoredTextsGivesTheKnownResult) {
  form.Button8->click();
  EXPECT_EQ(form.Edit14->text(), "255");
  EXPECT_EQ(form.Edit15->text(), "188");
  EXPECT_EQ(form.Edit16->text(), "0");
  EXPECT_EQ(form.Shape4->Colour(), Rgb(255, 255, 0));
  EXPECT_EQ(form.Shape3->Colour(), Rgb(255, 188, 0));

  form.Edit14->setText("?");
  form.Button9->click();
  EXPECT_EQ(form.Edit14->text(), "255");
  EXPECT_EQ(form.Edit15->text(), "188");
  EXPECT_EQ(form.Edit16->text(), "0");
}

TEST_F(Commands, CalculatorPaintsTheUnclampedInputAndTheCoreResult) {
  form.Edit17->setText("256");
  form.Edit18->setText("0");
  form.Edit19->setText("0");
  form.Edit4->setText("30");
  form.Button8->click();
  // 256 carries into green: the word of red 0, green 1, blue 0.
  EXPECT_EQ(form.Shape4->Colour(), Rgb(0, 1, 0));
  const Channels expected = SRGBMultiply(FilterSettings{255, 0, 0, 255, 0, 0, 30}, {256, 0, 0});
  EXPECT_EQ(form.Edit14->text(), QString::number(expected.red));
  EXPECT_EQ(form.Edit15->text(), QString::number(expected.green));
  EXPECT_EQ(form.Edit16->text(), QString::number(expected.blue));
  EXPECT_EQ(form.Shape3->Colour(), Rgb(expected.red, expected.green, expected.blue));
}

TEST_F(Commands, CaptureCapsTransparencyAboveHundredOnly) {
  const struct {
    const char* typed;
    const char* shownAfter;
    int tt;
  } cases[] = {{"150", "100", 100}, {"100", "100", 100}, {"-20", "-20", -20}, {"$64", "$64", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form.Edit4->setText(c.typed);
    form.Button6->click();
    EXPECT_EQ(form.Edit4->text(), c.shownAfter);
    EXPECT_EQ(filterSettings.tt, c.tt);
  }
}

TEST_F(Commands, CapturePaintsBothFilterSwatches) {
  form.Edit1->setText("10");
  form.Edit2->setText("20");
  form.Edit3->setText("30");
  form.Edit5->setText("0");
  form.Edit6->setText("0");
  form.Edit7->setText("255");
  form.Button6->click();
  EXPECT_EQ(form.Shape1->Colour(), Rgb(10, 20, 30));
  EXPECT_EQ(form.Shape2->Colour(), Rgb(0, 0, 255));
  EXPECT_EQ(filterSettings, (FilterSettings{10, 20, 30, 0, 0, 255, 50}));
}

TEST_F(Commands, FailureIsShownWithTheApplicationTitleAnErrorIconAndOneButton) {
  form.Edit2->setText("abc");
  const ShownMessage shown = FailureOf(form.Button6);
  EXPECT_EQ(shown.title, ApplicationTitle());
  EXPECT_EQ(shown.text, QString::fromUtf8("''abc'' は整数ではありません."));
  EXPECT_TRUE(shown.errorIcon);
  EXPECT_TRUE(shown.onlyOk);
  EXPECT_TRUE(shown.plainText);
}

TEST_F(Commands, BadFilterTextStopsEveryCapturingCommandBeforeItsEffects) {
  form.Button8->click();     // results and swatches to compare against
  form.Edit1->setText("0");  // would turn Shape1 black if the capture got that far
  form.Edit2->setText("abc");
  for (QPushButton* button :
       {form.Button6, form.Button8, form.Button9, form.Button10, form.Button11}) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_EQ(FailureOf(button).text, QString::fromUtf8("''abc'' は整数ではありません."));
    EXPECT_EQ(form.Shape1->Colour(), Rgb(255, 0, 0));
    EXPECT_EQ(form.Shape2->Colour(), Rgb(255, 0, 0));
    EXPECT_EQ(form.Shape4->Colour(), Rgb(255, 255, 0));
    EXPECT_EQ(form.Shape3->Colour(), Rgb(255, 188, 0));
    EXPECT_EQ(form.Edit15->text(), "188");
  }
  // Red was read before the bad green: the settings are partly new.
  EXPECT_EQ(filterSettings.rr, 0);
}

TEST_F(Commands, MessageQuotesTheFirstBadTextInCaptureOrder) {
  const struct {
    const char* edit4;
    const char* edit5;
    const char* message;
  } cases[] = {
      {"x", "y", "''y'' は整数ではありません."},
      {"", "255", "'''' は整数ではありません."},
      {"1.5", "255", "''1.5'' は整数ではありません."},
      {"50", " 255 ", "'' 255 '' は整数ではありません."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    form.Edit4->setText(c.edit4);
    form.Edit5->setText(c.edit5);
    EXPECT_EQ(FailureOf(form.Button6).text, QString::fromUtf8(c.message));
  }
}

TEST_F(Commands, BadCalculatorInputRepaintsFiltersButLeavesTheCalculatorAlone) {
  form.Button8->click();
  form.Edit1->setText("0");
  form.Edit18->setText("x");
  EXPECT_EQ(FailureOf(form.Button8).text, QString::fromUtf8("''x'' は整数ではありません."));
  EXPECT_EQ(form.Shape1->Colour(), Rgb(0, 0, 0));
  EXPECT_EQ(form.Shape4->Colour(), Rgb(255, 255, 0));
  EXPECT_EQ(form.Shape3->Colour(), Rgb(255, 188, 0));
  EXPECT_EQ(form.Edit14->text(), "255");
  EXPECT_EQ(form.Edit15->text(), "188");
  EXPECT_EQ(form.Edit16->text(), "0");
}

TEST_F(Commands, CalculatorFailingInItsConversionKeepsTheOldResultButShowsTheNewInput) {
  form.Button8->click();
  form.Edit1->setText("-2147483648");
  form.Edit4->setText("0");
  form.Edit17->setText("2147483647");
  EXPECT_EQ(FailureOf(form.Button8).text, QString::fromUtf8("不正な浮動小数点数演算命令."));
  EXPECT_EQ(form.Shape4->Colour(), ScreenColour(PackColor(2147483647, 255, 0)));
  EXPECT_EQ(form.Shape3->Colour(), Rgb(255, 188, 0));
  EXPECT_EQ(form.Edit14->text(), "255");
  EXPECT_EQ(form.Edit15->text(), "188");
  EXPECT_EQ(form.Edit16->text(), "0");
}

TEST_F(Commands, WindowGoesOnWorkingAfterAFailure) {
  form.Edit19->setText("");
  EXPECT_EQ(FailureOf(form.Button9).text, QString::fromUtf8("'''' は整数ではありません."));
  form.Edit19->setText("0");
  const ShownMessage none = MessageOf([this] { form.Button9->click(); });
  EXPECT_TRUE(none.title.isEmpty());
  EXPECT_EQ(form.Edit15->text(), "188");
}

TEST_F(Commands, HandlersThrowTheFailureItselfWhenCalledDirectly) {
  form.Edit3->setText("zz");
  EXPECT_THROW(form.Button6Click(), EConvertError);
}

TEST_F(Commands, ModeChoiceSwitchesWhichConversionsAreEnabled) {
  struct Expected {
    bool measured;  // Button3 and Button7
    bool srgb;      // Button10 and Button11
  };
  const struct {
    int select;
    Expected after;
  } steps[] = {{0, {true, false}}, {0, {true, false}}, {1, {false, true}}, {1, {false, true}}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.select);
    form.RadioGroup1->Item(step.select)->click();
    EXPECT_EQ(form.RadioGroup1->ItemIndex(), step.select);
    EXPECT_EQ(form.Button3->isEnabled(), step.after.measured);
    EXPECT_EQ(form.Button7->isEnabled(), step.after.measured);
    EXPECT_EQ(form.Button10->isEnabled(), step.after.srgb);
    EXPECT_EQ(form.Button11->isEnabled(), step.after.srgb);
    EXPECT_TRUE(form.Button8->isEnabled());
    EXPECT_TRUE(form.Button9->isEnabled());
  }
}

TEST_F(Commands, ModeChoiceTouchesNoFieldOrSetting) {
  form.Edit1->setText("7");
  form.RadioGroup1->Item(0)->click();
  EXPECT_EQ(filterSettings.rr, 255);
  EXPECT_EQ(form.Shape1->Colour(), Rgb(255, 0, 0));
  EXPECT_EQ(form.Edit1->text(), "7");
}

TEST_F(Commands, CloseHidesTheWindowWithoutAQuestion) {
  form.show();
  form.Button10->click();
  bool asked = false;
  {
    testing::ModalHandler anyQuestion([&asked](QWidget* modal) {
      asked = true;
      modal->close();
    });
    form.Button4->click();
    QTest::qWait(50);
  }
  EXPECT_FALSE(asked);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(Commands, TabbingFollowsTheStoredOrderAndSkipsDisabledButtons) {
  form.show();
  QApplication::setActiveWindow(&form);
  form.Button2->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), form.Button2);
  const char* expected[] = {"Edit1",   "Button4", "Button1", "Edit4",  "Edit2", "Edit3",
                            "Button5", "Button6", "Edit5",   "Edit6",  "Edit7", "Edit8",
                            "Edit9",   "Edit10",  "Edit11",  "Edit12", "Edit13"};
  for (const char* name : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
  }
  // Into the mode choice: the selected item takes the focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.RadioGroup1->Item(1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Button10);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form.Edit13);
}

TEST_F(Commands, ReturnOrKeypadEnterPressesTheFocusedButtonOnly) {
  form.show();
  QApplication::setActiveWindow(&form);
  form.Button2->setFocus();
  QApplication::processEvents();
  // Backwards from the start focus: the calculator's last button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), form.Button8);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } enters[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const auto& enter : enters) {
    SCOPED_TRACE(enter.key);
    form.Edit14->setText("?");
    QTest::keyClick(form.Button8, enter.key, enter.modifiers);
    EXPECT_EQ(form.Edit14->text(), "255");
    EXPECT_EQ(form.Edit15->text(), "188");
  }

  // Enter in a field presses no button: none is a default button.
  form.Edit14->setText("?");
  form.Edit17->setFocus();
  QTest::keyClick(form.Edit17, Qt::Key_Return);
  EXPECT_EQ(form.Edit14->text(), "?");
  for (QPushButton* button : form.Client()->findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
  }
}

TEST_F(Commands, EnterOnTheFocusedButtonReportsItsFailureLikeAClick) {
  form.Edit2->setText("abc");
  form.Button6->setFocus();
  const ShownMessage shown = MessageOf([this] { QTest::keyClick(form.Button6, Qt::Key_Return); });
  EXPECT_EQ(shown.text, QString::fromUtf8("''abc'' は整数ではありません."));
}

}  // namespace
}  // namespace velmira
