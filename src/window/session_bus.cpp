#include "window/session_bus.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace velmira {

void LeaveAMissingSessionBusMissing() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
  // Without an address the D-Bus library looks for the user's bus here first.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFile::exists(QFile::decodeName(runtime + "/bus"))) return;
  // "disabled:" is the D-Bus library's address of no bus at all.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

}  // namespace velmira
