// The one seam for the desktop's windows: top-level windows, their titles,
// classes and programs, focus, activation and keyboard layouts. The X11 form
// uses EWMH, tests use platform/fake/FakeDesktopWindows. GUI thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

namespace vdk {

using TWindowId = quint64; // 0: no window

class TDesktopWindows {
public:
    virtual ~TDesktopWindows() = default;

    virtual TWindowId ActiveWindow() = 0;
    // Asks the window manager (or the server, without one) to activate the window.
    virtual bool Activate(TWindowId window) = 0;
    virtual bool IsWindow(TWindowId window) = 0;
    // Managed top-level windows, the topmost first.
    virtual QList<TWindowId> Stacking() = 0;
    // The visible top-level windows in the window manager's order (oldest
    // first), our own program's included.
    virtual QList<TWindowId> TopLevelWindows() = 0;
    // The window's title; empty when it has none or is gone.
    virtual QString WindowTitle(TWindowId window) = 0;
    // The window's class (the class part of WM_CLASS); empty when unknown.
    virtual QString WindowClass(TWindowId window) = 0;
    // Visible, mapped, not a dock or desktop, accepts input.
    virtual bool IsActivatable(TWindowId window) = 0;
    virtual bool IsMinimized(TWindowId window) = 0;
    virtual bool Restore(TWindowId window) = 0;
    // Maximises, minimises, restores, hides (withdraws) or shows the window.
    enum class TWindowState { Maximize, Minimize, Restore, Hide, Show };
    virtual bool SetWindowState(TWindowId window, TWindowState state) = 0;
    // The id of the process that owns the window, 0 when it cannot be told
    // (remote clients, windows without a process id).
    virtual qint64 WindowPid(TWindowId window) = 0;
    // The window holding the keyboard focus inside the top-level window.
    virtual TWindowId FocusWindow(TWindowId window) = 0;
    // The top-level window a (child) window belongs to.
    virtual TWindowId TopLevel(TWindowId window) = 0;
    virtual QRect WindowRect(TWindowId window) = 0;
    // The top-level window under the mouse pointer; 0 when none or unknown.
    virtual TWindowId WindowAtPointer() = 0;

    virtual QRect DesktopRect() = 0;
    virtual QRect WorkArea() = 0;
    virtual QRect MonitorWorkArea(TWindowId window) = 0;

    // Keyboard layouts: the active group index and the group names.
    virtual int KeyboardGroup() = 0;
    virtual QStringList KeyboardGroupNames() = 0;
    virtual bool LockKeyboardGroup(int group) = 0;
};

// The desktop in use; nullptr until one is set. SetDesktopWindows returns the
// previous one; the caller keeps ownership.
TDesktopWindows* DesktopWindows();
TDesktopWindows* SetDesktopWindows(TDesktopWindows* windows);

} // namespace vdk
