#include "window/accessible_texts.h"

#include <QWidget>

namespace velmira {
namespace {

struct AccessibleName {
  const char* control;
  const char* name;
};

const AccessibleName kNames[] = {
    {"Edit1", "乗算フィルター 赤"},
    {"Edit2", "乗算フィルター 緑"},
    {"Edit3", "乗算フィルター 青"},
    {"Edit5", "加算フィルター 赤"},
    {"Edit6", "加算フィルター 緑"},
    {"Edit7", "加算フィルター 青"},
    {"Edit4", "透明度 パーセント"},
    {"Edit8", "ガンマ値 赤"},
    {"Edit9", "ガンマ値 緑"},
    {"Edit10", "ガンマ値 青"},
    {"Edit11", "最大輝度 赤"},
    {"Edit12", "最大輝度 緑"},
    {"Edit13", "最大輝度 青"},
    {"Edit17", "単発変換の元の色 赤"},
    {"Edit18", "単発変換の元の色 緑"},
    {"Edit19", "単発変換の元の色 青"},
    {"Edit14", "単発変換の結果 赤"},
    {"Edit15", "単発変換の結果 緑"},
    {"Edit16", "単発変換の結果 青"},
    {"Button6", "かぶせる色と透明度を決める"},
    {"Button2", "画像ファイルの読み込み"},
    {"Button3", "実測ガンマ値による画像の乗算色変換"},
    {"Button7", "実測ガンマ値による画像の加算色変換"},
    {"Button10", "sRGBによる画像の乗算色変換"},
    {"Button11", "sRGBによる画像の加算色変換"},
    {"Button9", "sRGBによる単発の加算色変換"},
    {"Button8", "sRGBによる単発の乗算色変換"},
    {"Button5", "元の画像に戻す"},
    {"Button1", "変換後の画像を名前を付けて保存"},
    {"Button4", "閉じる"},
    {"RadioGroup1", "ガンマの選択"},
    {"Shape1", "乗算フィルターの色"},
    {"Shape2", "加算フィルターの色"},
    {"Shape4", "単発変換の元の色"},
    {"Shape3", "単発変換の結果の色"},
};

const char kColourDescription[] = "赤 %1、緑 %2、青 %3";

}  // namespace

void NameControlsForAssistiveTools(QWidget& client) {
  for (const AccessibleName& entry : kNames) {
    if (auto* control = client.findChild<QWidget*>(QString::fromLatin1(entry.control))) {
      control->setAccessibleName(QString::fromUtf8(entry.name));
    }
  }
}

QString ColourDescription(const Channels& colour) {
  return QString::fromUtf8(kColourDescription).arg(colour.red).arg(colour.green).arg(colour.blue);
}

}  // namespace velmira
