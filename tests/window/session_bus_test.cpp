// The session bus address the window program starts Qt with.
#include "window/session_bus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <optional>

namespace velmira {
namespace {

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) saved_ = qgetenv(name);
    Set(value);
  }
  ~ScopedVariable() { Set(saved_); }

 private:
  void Set(const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(name_, *value);
    } else {
      qunsetenv(name_);
    }
  }
  const char* name_;
  std::optional<QByteArray> saved_;
};

TEST(SessionBus, OnlyAMissingBusIsMarkedAsNone) {
  QTemporaryDir withBus;
  QTemporaryDir withoutBus;
  QFile socket(withBus.filePath(QStringLiteral("bus")));
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));  // stands in for the user's bus socket
  const QByteArray busFolder = QFile::encodeName(withBus.path());
  const QByteArray emptyFolder = QFile::encodeName(withoutBus.path());
  const struct {
    const char* what;
    std::optional<QByteArray> address;
    std::optional<QByteArray> runtime;
    QByteArray after;
  } cases[] = {
      {"an address given", "unix:path=/run/user/1000/bus", emptyFolder,
       "unix:path=/run/user/1000/bus"},
      {"the user's bus in the runtime folder", std::nullopt, busFolder, ""},
      {"no bus in the runtime folder", std::nullopt, emptyFolder, "disabled:"},
      {"no runtime folder", std::nullopt, std::nullopt, "disabled:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.address);
    const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
    LeaveAMissingSessionBusMissing();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.after);
  }
}

}  // namespace
}  // namespace velmira
