// Top-level windows, focus, activation and keyboard groups of an X11 desktop,
// through EWMH where a window manager offers it and plain X11 where none runs.
#pragma once

#include "platform/DesktopWindows.h"

#include <QByteArray>

#include <mutex>

typedef struct _XDisplay Display;

namespace vdk {

class TX11DesktopWindows : public TDesktopWindows {
public:
    // On X11DisplayName() when display is empty.
    explicit TX11DesktopWindows(const QByteArray& display = {});
    ~TX11DesktopWindows() override;
    bool IsOpen() const { return fDisplay != nullptr; }

    TWindowId ActiveWindow() override;
    // Waits (at most half a second) until the window really is active.
    bool Activate(TWindowId window) override;
    bool IsWindow(TWindowId window) override;
    QList<TWindowId> Stacking() override;
    QList<TWindowId> TopLevelWindows() override;
    QString WindowTitle(TWindowId window) override;
    QString WindowClass(TWindowId window) override;
    bool IsActivatable(TWindowId window) override;
    bool IsMinimized(TWindowId window) override;
    bool Restore(TWindowId window) override;
    bool SetWindowState(TWindowId window, TWindowState state) override;
    qint64 WindowPid(TWindowId window) override;
    TWindowId FocusWindow(TWindowId window) override;
    TWindowId TopLevel(TWindowId window) override;
    TWindowId WindowAtPointer() override;
    QRect WindowRect(TWindowId window) override;
    QRect DesktopRect() override;
    QRect WorkArea() override;
    QRect MonitorWorkArea(TWindowId window) override;
    int KeyboardGroup() override;
    QStringList KeyboardGroupNames() override;
    bool LockKeyboardGroup(int group) override;

    // True when a window manager announces itself (EWMH).
    bool HasWindowManager();
    // The active window is asked again at the next look: a caller that heard of
    // its change on another connection may be ahead of this one's notice.
    void ForgetActive();

private:
    QList<quint64> cardinals(quint64 window, const char* property, unsigned long type);
    QList<quint64> atoms(quint64 window, const char* property);
    bool hasWmState(quint64 window);
    // The client window inside a window manager's frame; 0 when there is none.
    quint64 clientInFrame(quint64 frame, int depth);
    unsigned long atom(const char* name);
    void sendClientMessage(quint64 window, const char* type, const QList<long>& data);

    // The notices of the root window since the last look: what they change is asked again.
    void takeNotices();
    void watchRoot();

    Display* fDisplay = nullptr;
    // What the server told before and has not announced a change of since:
    // whether a window manager runs, the window it calls active, and (without
    // one) the top-level window that had the focus.
    std::recursive_mutex fKnownMutex;
    int fWmKnown = -1; // -1 not known
    bool fActiveKnown = false;
    quint64 fActive = 0;
    quint64 fFocusTop = 0;
    unsigned long fWmCheckAtom = 0, fActiveAtom = 0;
};

} // namespace vdk
