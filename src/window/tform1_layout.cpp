// The stored layout of the window: every control's place, size, text, font
// and tab position, in 96-dpi layout pixels.
#include <QVBoxLayout>
#include <iterator>
#include <limits>

#include "window/command_button.h"
#include "window/layout_font.h"
#include "window/outer_size.h"
#include "window/tform1.h"

namespace velmira {
namespace {

constexpr int kWindowFontPixels = 11;
constexpr int kFieldFontPixels = 16;
constexpr int kFieldHeight = 27;
constexpr int kSwatchWidth = 90;
constexpr int kSwatchHeight = 31;

// The window's outer size, frame included. Until the window manager's frame
// is known, the client area takes the size it has inside a common frame
// (8 px at each side, a 31 px caption bar).
constexpr QSize kOuterSize(1573, 991);
constexpr QSize kFirstClientSize(1557, 952);

const char kCaption[] = "Velmira　BMP画像用　作 Velmira 開発者 2026年12月14日〜15日";

}  // namespace

QLineEdit* TForm1::MakeEdit(const char* name, int left, int top, int width, const char* text) {
  auto* edit = new QLineEdit(client_);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(left, top, width, kFieldHeight);
  edit->setFont(LayoutFont(kFieldFontPixels));
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // No length limit: QLineEdit's default of 32767 would cut long typed texts.
  edit->setMaxLength(std::numeric_limits<int>::max());
  // The text last: a field lays its text out at once, in the font it has.
  edit->setText(QString::fromUtf8(text));
  return edit;
}

QPushButton* TForm1::MakeButton(const char* name, int left, int top, int width, int height,
                                const char* caption, int fontPixels, bool enabled) {
  auto* button = new CommandButton(QString::fromUtf8(caption), client_);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, top, width, height);
  button->setFont(LayoutFont(fontPixels));
  button->setEnabled(enabled);
  return button;
}

QLabel* TForm1::MakeLabel(const char* name, int left, int top, const char* caption,
                          int fontPixels) {
  auto* label = new QLabel(QString::fromUtf8(caption), client_);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(LayoutFont(fontPixels));
  label->setContentsMargins(0, 0, 0, 0);
  // Labels size themselves to their caption from their stored top-left.
  label->move(left, top);
  label->adjustSize();
  return label;
}

Swatch* TForm1::MakeSwatch(const char* name, int left, int top) {
  auto* swatch = new Swatch(client_);
  swatch->setObjectName(QString::fromLatin1(name));
  swatch->setGeometry(left, top, kSwatchWidth, kSwatchHeight);
  return swatch;
}

void TForm1::BuildControls() {
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(LayoutFont(kWindowFontPixels));
  resize(kFirstClientSize);
  KeepOuterSize(this, kOuterSize);

  scroller_ = new QScrollArea(this);
  scroller_->setObjectName(QStringLiteral("ScrollArea"));
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setWidgetResizable(false);
  scroller_->setFocusPolicy(Qt::NoFocus);
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(scroller_);
  client_ = new QWidget;
  client_->setObjectName(QStringLiteral("Client"));
  client_->setBackgroundRole(QPalette::Window);
  client_->setAutoFillBackground(true);

  Image1 = new PictureView(client_);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(376, 8, 1169, 793);

  Shape1 = MakeSwatch("Shape1", 54, 24);
  Shape2 = MakeSwatch("Shape2", 238, 24);
  Shape4 = MakeSwatch("Shape4", 18, 601);
  Shape3 = MakeSwatch("Shape3", 260, 601);

  Edit1 = MakeEdit("Edit1", 16, 86, 49, "255");
  Edit2 = MakeEdit("Edit2", 71, 86, 49, "0");
  Edit3 = MakeEdit("Edit3", 126, 86, 49, "0");
  Edit5 = MakeEdit("Edit5", 200, 86, 49, "255");
  Edit6 = MakeEdit("Edit6", 255, 86, 49, "0");
  Edit7 = MakeEdit("Edit7", 310, 86, 49, "0");
  Edit4 = MakeEdit("Edit4", 173, 157, 52, "50");
  Edit8 = MakeEdit("Edit8", 75, 260, 86, "2.02334");
  Edit9 = MakeEdit("Edit9", 165, 260, 86, "2.126775");
  Edit10 = MakeEdit("Edit10", 257, 260, 86, "1.970057");
  Edit11 = MakeEdit("Edit11", 75, 301, 86, "61.3");
  Edit12 = MakeEdit("Edit12", 165, 301, 86, "147.26");
  Edit13 = MakeEdit("Edit13", 257, 301, 86, "11.52");
  Edit17 = MakeEdit("Edit17", 3, 568, 49, "255");
  Edit18 = MakeEdit("Edit18", 59, 568, 49, "255");
  Edit19 = MakeEdit("Edit19", 114, 568, 49, "0");
  Edit14 = MakeEdit("Edit14", 205, 568, 49, "?");
  Edit15 = MakeEdit("Edit15", 261, 568, 49, "?");
  Edit16 = MakeEdit("Edit16", 316, 568, 49, "?");

  const int w = kWindowFontPixels;
  Button6 = MakeButton("Button6", 114, 190, 159, 33, "かぶせる色と透明度を決める", w, true);
  Button2 = MakeButton("Button2", 18, 400, 157, 33, "画像ファイルの読み込み", 12, true);
  Button3 = MakeButton("Button3", 18, 456, 157, 33, "乗算色変換 (1)", w, false);
  Button7 = MakeButton("Button7", 198, 456, 157, 34, "加算色変換 (2)", w, false);
  Button10 = MakeButton("Button10", 19, 495, 156, 33, "sRGBの乗算色変換", w, true);
  Button11 = MakeButton("Button11", 199, 495, 156, 34, "sRGBの加算色変換", w, true);
  Button9 = MakeButton("Button9", 114, 601, 140, 31, "加算色変換単発 sRGB", w, true);
  Button8 = MakeButton("Button8", 114, 638, 140, 27, "乗算色変換単発 sRGB", w, true);
  Button5 = MakeButton("Button5", 75, 720, 157, 33, "元の画像に戻す", w, true);
  Button1 = MakeButton("Button1", 67, 823, 178, 34, "変換後の画像を名前を付けて保存", w, true);
  Button4 = MakeButton("Button4", 75, 885, 157, 33, "close", 13, true);

  const int f = kFieldFontPixels;
  Label1 = MakeLabel("Label1", 38, 61, "R", f);
  Label2 = MakeLabel("Label2", 91, 61, "G", f);
  Label3 = MakeLabel("Label3", 150, 61, "B", f);
  Label9 = MakeLabel("Label9", 222, 61, "R", f);
  Label10 = MakeLabel("Label10", 275, 61, "G", f);
  Label11 = MakeLabel("Label11", 334, 61, "B", f);
  Label8 = MakeLabel("Label8", 37, 119, "乗算部分のフィルター", f);
  Label12 = MakeLabel("Label12", 216, 119, "加算部分のフィルター", f);
  Label5 = MakeLabel("Label5", 119, 160, "透明度", f);
  Label4 = MakeLabel("Label4", 231, 160, "%", f);
  Label13 = MakeLabel("Label13", 112, 235, "R", f);
  Label14 = MakeLabel("Label14", 202, 235, "G", f);
  Label15 = MakeLabel("Label15", 297, 235, "B", f);
  Label16 = MakeLabel("Label16", 16, 263, "ガンマ値", f);
  Label17 = MakeLabel("Label17", 8, 301, "最大輝度", f);
  Label18 = MakeLabel("Label18", 8, 334, "（値255の輝度）", f);
  Label6 = MakeLabel("Label6", 70, 381, "BMPファイルのみです。", w);
  Label19 = MakeLabel("Label19", 25, 543, "R", f);
  Label20 = MakeLabel("Label20", 77, 543, "G", f);
  Label21 = MakeLabel("Label21", 135, 543, "B", f);
  Label26 = MakeLabel("Label26", 177, 571, "→", f);
  Label22 = MakeLabel("Label22", 228, 543, "R", f);
  Label24 = MakeLabel("Label24", 280, 543, "G", f);
  Label25 = MakeLabel("Label25", 341, 543, "B", f);
  Label7 = MakeLabel("Label7", 138, 804, "BMPファイルのみです。", w);

  RadioGroup1 = new RadioGroup(
      QString::fromUtf8("ガンマの選択"),
      {QString::fromUtf8("実測ガンマ値使用"), QString::fromUtf8("sRGBのガンマ値使用")}, client_);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setGeometry(200, 352, 158, 81);
  RadioGroup1->SetItemIndex(1);

  SetTabOrder();
  FitScrollRangeToControls();
  scroller_->setWidget(client_);
}

void TForm1::SetTabOrder() {
  // The mode choice takes its place through its items.
  QWidget* const order[] = {Button2,
                            Edit1,
                            Button4,
                            Button1,
                            Edit4,
                            Edit2,
                            Edit3,
                            Button5,
                            Button6,
                            Button3,
                            Edit5,
                            Edit6,
                            Edit7,
                            Button7,
                            Edit8,
                            Edit9,
                            Edit10,
                            Edit11,
                            Edit12,
                            Edit13,
                            RadioGroup1->Item(0),
                            RadioGroup1->Item(1),
                            Button10,
                            Button11,
                            Edit14,
                            Edit15,
                            Edit16,
                            Edit17,
                            Edit18,
                            Edit19,
                            Button9,
                            Button8};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::FitScrollRangeToControls() {
  QRect covered;
  for (QWidget* control : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    covered |= control->geometry();
  }
  client_->resize(covered.right() + 1, covered.bottom() + 1);
}

}  // namespace velmira
