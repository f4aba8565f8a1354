// The session and operating system the program runs in: remote-session
// client, session notifications, the system's name. Safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace vdk {

// The client of a remote session: Linux has no terminal services; the nearest
// thing is an SSH session, whose client address this gives. Empty for a local session.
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

// Gives the heap's free pages back to the system. The allocator keeps what a
// large load freed (file, inflate and document buffers) as resident memory
// of the process otherwise.
void ReleaseFreeMemory();

// A build checked by AddressSanitizer: its allocator must see each object as
// an allocation of its own, so the program's pools and heap tuning stand aside.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCheckedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kCheckedBuild = true;
#else
inline constexpr bool kCheckedBuild = false;
#endif
#else
inline constexpr bool kCheckedBuild = false;
#endif

} // namespace vdk
