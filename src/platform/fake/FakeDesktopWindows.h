// A desktop of invented windows for tests: activation, caret placement and
// the programs behind windows.
#pragma once

#include "platform/DesktopWindows.h"

#include <QHash>
#include <QStringList>

namespace vdk {

class TFakeDesktopWindows : public TDesktopWindows {
public:
    struct Window {
        qint64 pid = 1;
        bool activatable = true;
        bool minimized = false;
        QRect rect{0, 0, 400, 300};
        TWindowId focus = 0;
        TWindowId topLevel = 0; // 0: the window itself
        QString title{};
        QString windowClass{};
        bool maximized = false;
        bool hidden = false;
    };

    QHash<TWindowId, Window> Windows;
    QList<TWindowId> Order; // topmost first
    QList<TWindowId> Clients; // oldest first
    TWindowId Active = 0;
    TWindowId Pointed = 0; // the window under the mouse pointer
    QStringList Activations; // one entry per Activate call
    QRect Desktop{0, 0, 1280, 800};
    QRect Work{0, 0, 1280, 760};
    QStringList GroupNames{QStringLiteral("English (US)")};
    int Group = 0;
    TWindowId NextId = 0x400001;

    // Adds a window above the others and after them in the client list; returns its id.
    TWindowId AddWindow(const QString& title, qint64 pid, const QString& windowClass = {});

    TWindowId ActiveWindow() override { return Active; }
    bool Activate(TWindowId window) override;
    bool IsWindow(TWindowId window) override { return Windows.contains(window); }
    QList<TWindowId> Stacking() override { return Order; }
    QList<TWindowId> TopLevelWindows() override { return Clients; }
    QString WindowTitle(TWindowId window) override { return Windows.value(window).title; }
    QString WindowClass(TWindowId window) override { return Windows.value(window).windowClass; }
    bool IsActivatable(TWindowId window) override;
    bool IsMinimized(TWindowId window) override;
    bool Restore(TWindowId window) override;
    bool SetWindowState(TWindowId window, TWindowState state) override;
    qint64 WindowPid(TWindowId window) override;
    TWindowId FocusWindow(TWindowId window) override;
    TWindowId TopLevel(TWindowId window) override;
    QRect WindowRect(TWindowId window) override;
    TWindowId WindowAtPointer() override { return Pointed; }
    QRect DesktopRect() override { return Desktop; }
    QRect WorkArea() override { return Work; }
    QRect MonitorWorkArea(TWindowId) override { return Work; }
    int KeyboardGroup() override { return Group; }
    QStringList KeyboardGroupNames() override { return GroupNames; }
    bool LockKeyboardGroup(int group) override;
};

} // namespace vdk
