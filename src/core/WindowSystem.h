// What core needs to know about the desktop's windows, without depending on
// the platform layer: the X11 side implements it, tests use TFakeWindowSystem.
// Called on the GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vdk {

// A top-level window of the desktop (an X11 window id); 0 means none.
using WindowHandle = quint64;

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // The window that has the input focus (its top-level client window), 0 when none.
    virtual WindowHandle FocusedWindow() = 0;
    // The visible top-level windows of the desktop in the window manager's
    // order (oldest first), our own program's included.
    virtual QList<WindowHandle> TopLevelWindows() = 0;
    // The window's title; empty when it has none or is gone.
    virtual QString WindowTitle(WindowHandle window) = 0;
    // The window's class (the class part of WM_CLASS); empty when unknown.
    virtual QString WindowClass(WindowHandle window) = 0;
    // The id of the process that owns the window, 0 when it cannot be told
    // (remote clients, windows without a process id).
    virtual qint64 WindowProcessId(WindowHandle window) = 0;
};

// The window system in use. Until one is set this is an empty desktop that has
// no windows, so callers need no checks. SetWindowSystem returns the previous
// one; nullptr restores the empty desktop. The caller keeps ownership.
IWindowSystem& WindowSystem();
IWindowSystem* SetWindowSystem(IWindowSystem* windowSystem);

} // namespace vdk
