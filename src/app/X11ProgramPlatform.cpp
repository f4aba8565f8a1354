#include "app/X11ProgramPlatform.h"

#include "platform/x11/AtspiCaret.h"
#include "platform/x11/X11WindowWatcher.h"

#include <QCoreApplication>

TX11ProgramPlatform::TX11ProgramPlatform() = default;

TX11ProgramPlatform::~TX11ProgramPlatform() = default;

void TX11ProgramPlatform::WatchActiveWindows(std::function<void(vdk::TWindowId window)> onActivated)
{
    fWindowWatcher.reset();
    if (!IsOpen() || !onActivated)
        return;
    // The watcher reports from its own thread; the program hears on the main thread.
    fWindowWatcher = std::make_unique<vdk::TX11WindowWatcher>([onActivated](vdk::TWindowId wnd, int) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [onActivated, wnd] { onActivated(wnd); },
                                  Qt::QueuedConnection);
    });
}

vdk::TCaretSource* TX11ProgramPlatform::AccessibleCaret(std::function<void(const vdk::TRect& rect)> onCaret)
{
    if (!fAccessibleCaret) {
        fAccessibleCaret = std::make_unique<vdk::TAtspiCaret>();
        fAccessibleCaret->SetOnCaret([onCaret](const vdk::TRect& rect) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [onCaret, rect] { onCaret(rect); },
                                      Qt::QueuedConnection);
        });
    }
    return fAccessibleCaret->Available() ? fAccessibleCaret.get() : nullptr;
}
