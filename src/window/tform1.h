#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <string>

#include "colour/display_model.h"
#include "colour/filter_settings.h"
#include "picture/picture_store.h"
#include "window/file_name_dialog.h"
#include "window/picture_view.h"
#include "window/radio_group.h"
#include "window/swatch.h"

namespace velmira {

// The tool's one window: the fields for the filter colours, the
// transparency and the display parameters, the command buttons, the mode
// choice, the single-colour calculator and the displayed picture. Controls
// stand at fixed places in 96-dpi layout pixels; the whole client area
// scrolls when it is smaller than the controls cover.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds every control with its stored place and text, puts the built-in
  // picture into the slots, then runs FormCreate; a failure there is
  // reported and start-up goes on.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The handlers. Each throws on failure; the buttons run them through
  // RunCommand, the one place where failures are reported.
  void FormCreate();
  void Button6Click();  // capture
  void Button8Click();  // calculator, multiplicative
  void Button9Click();  // calculator, additive
  void RadioGroup1Click();
  void Button4Click();   // close
  void Button2Click();   // load
  void Button1Click();   // save
  void Button5Click();   // restore
  void Button10Click();  // sRGB, multiplicative
  void Button11Click();  // sRGB, additive
  void Button3Click();   // measured gamma, multiplicative
  void Button7Click();   // measured gamma, additive

  // Load, with the file dropped on the window in place of the dialog's.
  void LoadDroppedFile();

  // Runs one handler to its end; a failure is shown in a message box and the
  // window goes on in the state the handler left.
  void RunCommand(void (TForm1::*handler)());

  // The controls, in the order they were declared in the stored layout.
  PictureView* Image1;
  QPushButton* Button2;
  QLineEdit* Edit1;
  QLabel* Label1;
  QPushButton* Button4;
  QPushButton* Button1;
  QLineEdit* Edit4;
  QLabel* Label4;
  FileNameDialog* OpenDialog1;
  FileNameDialog* SaveDialog1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* Button5;
  QPushButton* Button6;
  Swatch* Shape1;
  QPushButton* Button3;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  Swatch* Shape2;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLabel* Label12;
  QPushButton* Button7;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QLineEdit* Edit10;
  QLabel* Label16;
  QLabel* Label17;
  QLineEdit* Edit11;
  QLineEdit* Edit12;
  QLineEdit* Edit13;
  QLabel* Label18;
  RadioGroup* RadioGroup1;
  QPushButton* Button10;
  QPushButton* Button11;
  QLabel* Label19;
  QLabel* Label20;
  Swatch* Shape3;
  QLabel* Label21;
  QLabel* Label22;
  QLabel* Label24;
  QLabel* Label25;
  QLabel* Label26;
  Swatch* Shape4;
  QLineEdit* Edit14;
  QLineEdit* Edit15;
  QLineEdit* Edit16;
  QLineEdit* Edit17;
  QLineEdit* Edit18;
  QLineEdit* Edit19;
  QPushButton* Button9;
  QLabel* Label5;
  QPushButton* Button8;

  // The widget the controls stand on; it scrolls inside the window.
  QWidget* Client() const { return client_; }
  QScrollArea* ScrollArea() const { return scroller_; }
  // The picture slots: Image1 is what the frame Image1 shows.
  const PictureStore& Pictures() const { return *pictures_; }

 private:
  void BuildControls();
  void SetTabOrder();
  void ConnectHandlers();
  void FitScrollRangeToControls();
  void LoadPicture(const AskFileName& ask);
  void RunCalculator(Channels (*rule)(const FilterSettings&, const Channels&));
  void ShowDisplayedPicture();
  DisplayModelTexts DisplayModelFields() const;

  QLineEdit* MakeEdit(const char* name, int left, int top, int width, const char* text);
  QPushButton* MakeButton(const char* name, int left, int top, int width, int height,
                          const char* caption, int fontPixels, bool enabled);
  QLabel* MakeLabel(const char* name, int left, int top, const char* caption, int fontPixels);
  Swatch* MakeSwatch(const char* name, int left, int top);

  QScrollArea* scroller_;
  QWidget* client_;
  std::unique_ptr<PictureStore> pictures_;
  std::string droppedFile_;  // for LoadDroppedFile
};

// The window of this run, set as it is created.
extern TForm1* Form1;

}  // namespace velmira
