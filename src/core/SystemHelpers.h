// Who and where the program runs: the user, the machine, its domain and the
// operating system's name. The identity functions are safe on any thread (the
// network client thread asks them too).
#pragma once

#include <QString>
#include <QStringList>

namespace vdk {

// The logged-in user's login name (at most 256 characters).
QString GetCurrentUserName();
// The user's groups, primary group first, joined by ",".
QString GetUserGroups();
// The machine's host name without its domain part.
QString GetComputerNameStr();
// The name of the seat this program runs at: the client name and "_TS" in a
// remote terminal session, else the computer name. Linux has no terminal-services
// sessions, so this is the computer name.
QString GetSeatName();
// The machine's workgroup or domain. Linux has no workgroups: this is the DNS
// domain of the host name, else the NIS domain, else empty.
QString GetWorkgroupName();

// The client name of a remote terminal-services session. Linux has none: empty.
QString GetTSClientName();

// Session notifications (lock, unlock, remote connect) cannot be registered
// with a window on Linux: both answer false, and the caller watches the
// session some other way.
bool RegisterSessionNotification(quintptr Wnd, int Flags);
bool UnregisterSessionNotification(quintptr Wnd);

// The name and release of the running system, e.g. "Debian GNU/Linux 12
// (bookworm), Linux 6.1.0-18-amd64"; "Error" when it cannot be read.
QString GetWindowsVersionText();
// Linux has no server editions: false.
bool IsServerEdition();

// The readable system name of an os-release text (PRETTY_NAME, else NAME and
// VERSION); empty when it has none.
QString OsReleaseName(const QByteArray& osRelease);

} // namespace vdk
