// The window program started where no display can be reached.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "qt_test_support.h"
#include "window/display_guard.h"

namespace velmira {
namespace {

TEST(NoDisplay, ProgramSaysHowToGetOneAndFails) {
  testing::EnsureApplication();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VELMIRA_EXECUTABLE), {});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  const QString said = QString::fromUtf8(program.readAllStandardError()).trimmed();
  EXPECT_EQ(said, QString::fromUtf8(NoDisplaySentence()));
}

}  // namespace
}  // namespace velmira
