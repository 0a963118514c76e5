#pragma once

namespace velmira {

// Where no session bus can be found, keeps Qt from starting one. Qt's
// accessibility bridge looks for the screen reader's bus through the session
// bus as the first widget is made; without a session bus the D-Bus library
// would start a dbus-launch child process and wait for it, a cost paid on
// every start, and a bus started that late could carry no screen reader
// anyway. Call before the application object is made.
void LeaveAMissingSessionBusMissing();

}  // namespace velmira
