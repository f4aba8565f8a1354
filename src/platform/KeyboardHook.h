// The seam between the program and its keyboard-hook library: the hook runs its
// own thread, reports to the program by window messages and obeys thread
// messages. The X11 library is in src/hook; tests use platform/fake/FakeKeyboardHook.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace vdk {

// Window messages the hook posts to the program.
enum : quint32 {
    WM_USER = 1024,
    WM_HOOKCHAR = 1025,
    WM_HOOKKEYDOWN = 1026,
    WM_HOOKCAPSNOTICE = 1027,
    WM_MOUSEHOOK = 1028,
    WM_HOOKFAILED = 1029,
    WM_HOOKLOG = 1032,
    WM_HOOKKEYUP = 1036,
    WM_HOOKNOOP = 1038,
    WM_HOOKPING = 1042,
    WM_HOOKMODIFIERS = 1044,
    WM_HOOKBLOCKSTATE = 1045,
    WM_HOOKREADY = 1046,
};

// Thread messages the program posts to the hook.
enum : quint32 {
    WM_QUIT = 0x0012,
    WM_BLOCK = 1030,
    WM_BLOCKKEYBORD = 1031,
    WM_HOOKEXPANSION = 1033,
    WM_BLOCKKEY = 1034,
    WM_HOOKIGNORECAPS = 1035,
    WM_BLOCKENTER = 1041,
    WM_BLOCKMOD = 1043,
};

// Mouse notifications in message 1028.
enum : qint32 {
    WM_LBUTTONDOWN = 513, WM_LBUTTONUP = 514,
    WM_RBUTTONDOWN = 516, WM_RBUTTONUP = 517,
    WM_MBUTTONDOWN = 519, WM_MBUTTONUP = 520,
};

// Held modifiers in message 1044 (a different order from the shift-state set).
enum : qint32 { hmShift = 2, hmCtrl = 4, hmAlt = 8, hmWin = 16 };

// Called on the hook's thread for every window message; the receiver queues it
// to its own thread.
using THookPost = std::function<void(quint32 msg, quint64 wParam, qint64 lParam)>;

class TKeyboardHook {
public:
    virtual ~TKeyboardHook() = default;
    // Installs the hook reporting to post; the hook thread's id, 0 on failure
    // (FailureReason() then says why).
    virtual quint32 SetHook(THookPost post) = 0;
    // False when no hook thread of that id runs (a post to an ended hook fails silently).
    virtual bool PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam,
                                   qint64 lParam) = 0;
    virtual QString FailureReason() const = 0;
    // Waits until the hook thread has ended after WM_QUIT; false on time-out.
    virtual bool WaitFinished(int milliseconds) = 0;
};

} // namespace vdk
