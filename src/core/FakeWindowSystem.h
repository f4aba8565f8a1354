// A scripted desktop for tests: windows are added by hand, and the helpers
// that enumerate windows see exactly those.
#pragma once

#include "core/WindowSystem.h"

#include <QMap>

namespace vdk {

class TFakeWindowSystem : public IWindowSystem {
public:
    struct Window {
        QString title;
        QString windowClass;
        qint64 processId = 0;
    };

    // Adds a top-level window after the existing ones and returns its handle.
    WindowHandle AddWindow(const QString& title, qint64 processId, const QString& windowClass = {});
    void RemoveWindow(WindowHandle window);
    void SetFocused(WindowHandle window) { fFocused = window; }
    void SetTitle(WindowHandle window, const QString& title);

    WindowHandle FocusedWindow() override { return fFocused; }
    QList<WindowHandle> TopLevelWindows() override { return fOrder; }
    QString WindowTitle(WindowHandle window) override { return fWindows.value(window).title; }
    QString WindowClass(WindowHandle window) override { return fWindows.value(window).windowClass; }
    qint64 WindowProcessId(WindowHandle window) override { return fWindows.value(window).processId; }

private:
    QMap<WindowHandle, Window> fWindows;
    QList<WindowHandle> fOrder;
    WindowHandle fFocused = 0;
    WindowHandle fNext = 0x400001;
};

} // namespace vdk
