// The window program: brings up Qt, creates the one window and runs the
// event loop until the window is closed.
#include <QApplication>
#include <memory>

#include "window/backing_store_pages.h"
#include "window/display_guard.h"
#include "window/font_configuration.h"
#include "window/japanese_qt_texts.h"
#include "window/session_bus.h"
#include "window/tform1.h"
#include "window/window_icon.h"

// The version record of the executable (read it with readelf -p .velmira.version).
[[gnu::used, gnu::section(".velmira.version")]] static const char kVersionRecord[] =
    "FileVersion=" VELMIRA_VERSION " ProductVersion=" VELMIRA_VERSION;

int main(int argc, char** argv) {
  velmira::LeaveAMissingSessionBusMissing();
  velmira::FontConfigurationReader fonts;
  fonts.StartBeforeQt();
  std::unique_ptr<QApplication> application;
  {
    const velmira::DisplayGuard guard;
    application = std::make_unique<QApplication>(argc, argv);
  }
  fonts.Start();
  QApplication::setApplicationVersion(QStringLiteral(VELMIRA_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("velmira"));
  QApplication::setWindowIcon(velmira::WindowIcon());
  velmira::InstallJapaneseQtTexts(*application);
  fonts.Wait();

  velmira::TForm1 form;
  form.show();
  velmira::PrepareBackingStore(form);
  QApplication::exec();
  return 0;
}
