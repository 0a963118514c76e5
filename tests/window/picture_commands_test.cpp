// The commands that touch the picture: the four conversions, Restore, Load
// and Save through their dialogs, and what the frame Image1 shows after each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "colour/display_model.h"
#include "colour/measured_model.h"
#include "colour/srgb_model.h"
#include "picture/bmp_file.h"
#include "qt_test_support.h"
#include "window/file_name_dialog.h"
#include "window/filter_settings_global.h"
#include "window/tform1.h"

namespace velmira {
namespace {

using testing::MessageOf;
using testing::ModalHandler;

// Pixels spread over the built-in picture, corners included.
const QPoint kProbes[] = {{0, 0}, {1151, 0}, {0, 767}, {1151, 767}, {576, 384}, {100, 700}};

class PictureCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  TForm1 form;
  QTemporaryDir folder;
  const Bitmap original = form.Pictures().Image1();

  static Channels At(const Bitmap& picture, QPoint p) {
    return SplitColor(picture.Pixel(p.x(), p.y()));
  }
  Channels Shown(QPoint p) const {
    const QRgb rgb = form.Image1->Shown().pixel(p);
    return {qRed(rgb), qGreen(rgb), qBlue(rgb)};
  }
  // The frame shows exactly the displayed slot.
  void ExpectShownIsImage1() const {
    ASSERT_EQ(form.Image1->Shown().size(),
              QSize(form.Pictures().Image1().Width(), form.Pictures().Image1().Height()));
    for (QPoint p : kProbes) {
      if (p.x() < form.Image1->Shown().width() && p.y() < form.Image1->Shown().height()) {
        EXPECT_EQ(Shown(p), At(form.Pictures().Image1(), p)) << p.x() << "," << p.y();
      }
    }
  }
  QString PathIn(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

  // The dialog's name field, as the user types into it.
  static QLineEdit* NameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }
  // Lets the dialog finish listing its folder (it may select the offered
  // name once done), then types into the focused name field like a user.
  static void TypeName(QFileDialog* dialog, const QString& path) {
    NameField(dialog)->setFocus();
    NameField(dialog)->setText(path);
  }
  static QString TypedName(QFileDialog* dialog) {
    return dialog->directory().filePath(NameField(dialog)->text());
  }

  // Answers the next file dialog with a name, or cancels it for an empty one;
  // `offered` receives the name the dialog opened with.
  void AnswerDialog(QPushButton* button, const QString& name, QString* offered = nullptr) {
    ModalHandler handler([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      QTest::qWait(100);
      if (offered != nullptr) *offered = TypedName(dialog);
      if (name.isEmpty()) {
        dialog->reject();
      } else {
        TypeName(dialog, name);
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    button->click();
    EXPECT_TRUE(handler.Seen());
  }

  static void WritePicture(int width, int height, const QString& path) {
    Bitmap picture(width, height, BitmapFormat{});
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) picture.SetPixel(x, y, PackColor(x % 256, y % 256, 77));
    }
    SaveBmpFile(picture, path.toStdString());
  }
};

TEST_F(PictureCommands, StartShowsTheBuiltInPictureInItsLargerFrame) {
  EXPECT_EQ(original.Width(), 1152);
  EXPECT_EQ(original.Height(), 768);
  EXPECT_EQ(form.Image1->size(), QSize(1169, 793));
  ExpectShownIsImage1();
}

TEST_F(PictureCommands, SRGBConversionsAccumulateAndRestoreBringsBackThePicture) {
  const FilterSettings s{255, 0, 0, 255, 0, 0, 50};
  form.Button10->click();
  form.Button10->click();
  for (QPoint p : kProbes) {
    EXPECT_EQ(At(form.Pictures().Image1(), p), SRGBMultiply(s, SRGBMultiply(s, At(original, p))));
  }
  ExpectShownIsImage1();

  form.Button5->click();
  for (QPoint p : kProbes) EXPECT_EQ(Shown(p), At(original, p));
  EXPECT_EQ(form.Image1->size(), QSize(1169, 793));

  form.Edit7->setText("255");
  form.Button11->click();
  const FilterSettings additive{255, 0, 0, 255, 0, 255, 50};
  for (QPoint p : kProbes) EXPECT_EQ(Shown(p), SRGBAdd(additive, At(original, p)));
}

TEST_F(PictureCommands, MeasuredConversionsUseTheModelFields) {
  form.RadioGroup1->Item(0)->click();
  const DisplayModel model =
      ReadDisplayModel({"2.02334", "2.126775", "1.970057", "61.3", "147.26", "11.52"});
  form.Button3->click();
  const FilterLuminances filter = WorkOutFilterLuminances(model, {255, 0, 0});
  for (QPoint p : kProbes) {
    EXPECT_EQ(Shown(p), MeasuredMultiply(At(original, p), model, 50, filter));
  }
  form.Button5->click();
  form.Button7->click();
  for (QPoint p : kProbes) {
    EXPECT_EQ(Shown(p), MeasuredAdd(At(original, p), model, 50, {255, 0, 0}));
  }
}

TEST_F(PictureCommands, ModelThatCannotBeWorkedWithFailsBeforeAnyPixel) {
  const struct {
    QLineEdit* field;
    const char* text;
    const char* message;
  } cases[] = {
      {form.Edit8, "0", "0 による浮動小数点数除算."},
      {form.Edit11, "0", "不正な浮動小数点数演算命令."},
  };
  form.RadioGroup1->Item(0)->click();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const QString stored = c.field->text();
    c.field->setText(c.text);
    EXPECT_EQ(MessageOf([this] { form.Button3->click(); }).text, QString::fromUtf8(c.message));
    for (QPoint p : kProbes) EXPECT_EQ(Shown(p), At(original, p));
    c.field->setText(stored);
  }
}

TEST_F(PictureCommands, ConversionStoppedAtAPixelShowsThePartlyConvertedPictureWithItsMessage) {
  // A negative gamma fails on a channel value of 0 only: pixel (1, 0) stops it.
  const QString path = PathIn("stops.bmp");
  Bitmap picture(3, 2, BitmapFormat{});
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 2; ++y)
      picture.SetPixel(x, y, PackColor(x == 1 && y == 0 ? 0 : 90, 60, 30));
  }
  SaveBmpFile(picture, path.toStdString());
  AnswerDialog(form.Button2, path);
  form.Edit8->setText("-1");
  form.RadioGroup1->Item(0)->click();

  QImage shownWithMessage;
  testing::ShownMessage message;
  ModalHandler box([&](QWidget* modal) {
    shownWithMessage = form.Image1->Shown();
    testing::AnswerMessage (&message)(modal);
  });
  form.Button3->click();
  EXPECT_EQ(message.text, QString::fromUtf8("0 による浮動小数点数除算."));

  const DisplayModel model =
      ReadDisplayModel({"-1", "2.126775", "1.970057", "61.3", "147.26", "11.52"});
  const Channels converted =
      MeasuredMultiply({90, 60, 30}, model, 50, WorkOutFilterLuminances(model, {255, 0, 0}));
  const QRgb convertedRgb = qRgb(converted.red, converted.green, converted.blue);
  const QPoint convertedPixels[] = {{0, 0}, {0, 1}};
  const QPoint untouchedPixels[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
  for (QPoint p : convertedPixels) EXPECT_EQ(shownWithMessage.pixel(p), convertedRgb);
  for (QPoint p : untouchedPixels) {
    const Channels c = At(picture, p);
    EXPECT_EQ(shownWithMessage.pixel(p), qRgb(c.red, c.green, c.blue));
  }
  EXPECT_EQ(form.Pictures().State(), StoreState::Interrupted);
}

TEST_F(PictureCommands, UnreadableModelStopsOnlyTheMeasuredConversions) {
  form.Edit8->setText("abc");
  form.RadioGroup1->Item(0)->click();
  for (QPushButton* button : {form.Button3, form.Button7}) {
    EXPECT_EQ(MessageOf([button] { button->click(); }).text,
              QString::fromUtf8("'abc' は浮動小数点数ではありません."));
    for (QPoint p : kProbes) EXPECT_EQ(Shown(p), At(original, p));
  }
  form.RadioGroup1->Item(1)->click();
  EXPECT_TRUE(MessageOf([this] { form.Button10->click(); }).title.isEmpty());
  EXPECT_NE(form.Pictures().State(), StoreState::Unconverted);
}

TEST_F(PictureCommands, BadFilterTextLeavesThePictureUntouched) {
  form.Button10->click();
  const Bitmap converted = form.Pictures().Image1();
  form.Edit2->setText("abc");
  EXPECT_FALSE(MessageOf([this] { form.Button11->click(); }).title.isEmpty());
  for (QPoint p : kProbes) EXPECT_EQ(Shown(p), At(converted, p));
}

TEST_F(PictureCommands, LoadSizesTheFrameToThePictureAndScrollsWhenLarger) {
  const QString small = PathIn("small.bmp");
  WritePicture(3, 2, small);
  AnswerDialog(form.Button2, small);
  EXPECT_EQ(form.Image1->size(), QSize(3, 2));
  EXPECT_EQ(form.Pictures().Image2().Width(), 3);
  ExpectShownIsImage1();

  const QString large = PathIn("large");  // no extension: the content decides
  WritePicture(2000, 1500, large);
  form.show();
  AnswerDialog(form.Button2, large);
  QApplication::processEvents();
  EXPECT_EQ(form.Image1->size(), QSize(2000, 1500));
  EXPECT_TRUE(form.ScrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(form.ScrollArea()->verticalScrollBar()->isVisible());
  form.Button10->click();
  form.Button5->click();
  EXPECT_EQ(form.Image1->size(), QSize(2000, 1500));
}

TEST_F(PictureCommands, LoadOfAFileThatIsNoBitmapReportsItAndChangesNothing) {
  const QString text = PathIn("notes.bmp");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture at all, just words");
  file.close();
  testing::ShownMessage shown;
  std::unique_ptr<ModalHandler> box;
  ModalHandler dialog([&](QWidget* modal) {
    auto* d = qobject_cast<QFileDialog*>(modal);
    QTest::qWait(100);
    TypeName(d, text);
    // The failure box opens once the dialog has closed.
    box = std::make_unique<ModalHandler>(testing::AnswerMessage(&shown));
    static_cast<QDialog*>(d)->accept();
  });
  form.Button2->click();
  EXPECT_EQ(shown.text, QString::fromUtf8("ビットマップ画像が無効です."));
  EXPECT_EQ(form.Image1->size(), QSize(1169, 793));
  ExpectShownIsImage1();
  for (QPoint p : kProbes) EXPECT_EQ(Shown(p), At(original, p));
}

TEST_F(PictureCommands, CancellingEitherDialogChangesNothing) {
  form.Button10->click();
  const Bitmap converted = form.Pictures().Image1();
  AnswerDialog(form.Button2, QString());
  AnswerDialog(form.Button1, QString());
  EXPECT_EQ(form.Image1->size(), QSize(1169, 793));
  for (QPoint p : kProbes) EXPECT_EQ(Shown(p), At(converted, p));
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(PictureCommands, SaveWritesTheDisplayedPictureUnderTheNameAsGiven) {
  form.Button11->click();
  const QString target = PathIn("result");
  AnswerDialog(form.Button1, target);
  ASSERT_TRUE(QFile::exists(target));
  const Bitmap saved = LoadBmpFile(target.toStdString());
  ASSERT_EQ(saved.Width(), 1152);
  for (QPoint p : kProbes) EXPECT_EQ(At(saved, p), Shown(p));
}

TEST_F(PictureCommands, SaveWhereNoFileCanBeMadeIsReportedAndTheWindowGoesOn) {
  const QString nowhere = PathIn("missing-folder/result.bmp");
  testing::ShownMessage shown;
  std::unique_ptr<ModalHandler> box;
  ModalHandler dialog([&](QWidget* modal) {
    auto* d = qobject_cast<QFileDialog*>(modal);
    QTest::qWait(100);
    TypeName(d, nowhere);
    box = std::make_unique<ModalHandler>(testing::AnswerMessage(&shown));
    static_cast<QDialog*>(d)->accept();
  });
  form.Button1->click();
  EXPECT_FALSE(shown.text.isEmpty());
  EXPECT_TRUE(shown.errorIcon);
  EXPECT_FALSE(QFile::exists(nowhere));
  form.Button10->click();
  EXPECT_EQ(form.Pictures().State(), StoreState::Converted);
}

TEST_F(PictureCommands, EachDialogOffersTheNameLastConfirmedInIt) {
  const QString first = PathIn("first.bmp");
  const QString second = PathIn("second.bmp");
  WritePicture(4, 4, first);
  AnswerDialog(form.Button2, first);
  AnswerDialog(form.Button1, second);
  QString offered;
  AnswerDialog(form.Button2, QString(), &offered);
  EXPECT_EQ(offered, first);
  AnswerDialog(form.Button1, QString(), &offered);
  EXPECT_EQ(offered, second);
}

}  // namespace
}  // namespace velmira
