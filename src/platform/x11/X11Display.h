// Opening X connections for the platform layer, and telling whether the session
// can be served at all.
#pragma once

#include "core/HotkeyCode.h"

#include <QByteArray>
#include <QString>
#include <array>

typedef struct _XDisplay Display;

namespace vdk {

// The display the platform layer talks to: VDK_DISPLAY when set (tests), else DISPLAY.
QByteArray X11DisplayName();
// A new connection with thread support switched on (to X11DisplayName() when name
// is empty); null when none can be made. One opened ahead by PrepareX11Displays
// is handed out first.
Display* OpenX11Display(const QByteArray& name = {});
// Opens Count connections to X11DisplayName() on a thread of their own, for the
// next calls of OpenX11Display: each costs the server's handshake and a few round
// trips, and start-up opens several while Qt is still starting. A caller that
// comes before a connection is ready waits for it rather than open another.
void PrepareX11Displays(int count);

// True once the connection broke (the server went away); the display must not be
// used any more then. Xlib keeps it locked for the thread that met the loss:
// another thread that touches it, closing it included, waits for ever. A
// connection with one thread as its only user is safe from that.
bool X11DisplayLost(Display* dpy);
// The error code of the last failed request on this thread, 0 when none; clears it.
// X errors never end the process: a grab another client holds is an answer, not a crash.
int TakeLastX11Error();
// Xlib has one error handler for the whole process, and a toolkit that opens
// its own connection later (Qt's xcb plugin) puts in one that drops every
// error: called before a request whose error is the answer (a key another
// program holds), it makes sure TakeLastX11Error sees it.
void WatchX11Errors();

// Empty when an X11 display with the extensions we need is reachable; otherwise
// the reason in plain English (no DISPLAY, a pure Wayland session, an extension
// missing), for the log and the error box.
QString X11SessionProblem();
// The same check on a display already open: a display opened only for the check
// is closed again, and closing one while another thread works on its own display
// races in the extension libraries' bookkeeping.
QString X11MissingExtension(Display* dpy);

// The X modifier mask of a hotkey code's Shift, Ctrl, Alt and Win bits.
unsigned X11ModifierMask(TExShortcut code);
// Num Lock and Caps Lock must not defeat a grab: every grab is made once for each
// of these lock combinations.
extern const std::array<unsigned, 4> kX11LockCombinations;

} // namespace vdk
