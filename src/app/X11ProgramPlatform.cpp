#include "app/X11ProgramPlatform.h"

#include "platform/x11/AtspiCaret.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11WindowWatcher.h"

#include <QCoreApplication>
#include <QTimer>

TX11ProgramPlatform::TX11ProgramPlatform() = default;

void TX11ProgramPlatform::PrepareConnections()
{
    // The input sink's, the desktop windows' and the system hotkeys'.
    vdk::PrepareX11Displays(3);
}

TX11ProgramPlatform::~TX11ProgramPlatform() = default;

vdk::TSessionEvents& TX11ProgramPlatform::Session()
{
    if (!fSession)
        fSession = std::make_unique<vdk::TLogindSession>(QDBusConnection::systemBus());
    return *fSession;
}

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

// The accessibility side comes up on the first caret asked, or a little after the
// start, whichever is first: connecting to its bus must not hold the start.
class TX11ProgramPlatform::TLazyCaret : public vdk::TCaretSource {
public:
    explicit TLazyCaret(std::function<void(const vdk::TRect& rect)> onCaret) : fOnCaret(std::move(onCaret)) {}
    bool CaretOf(vdk::TWindowId window, vdk::TRect& rect) override
    {
        return Ensure() && fCaret->CaretOf(window, rect);
    }
    bool FocusIsPassword() override { return fCaret && fCaret->FocusIsPassword(); }
    bool Ensure()
    {
        if (!fCaret) {
            fCaret = std::make_unique<vdk::TAtspiCaret>();
            fCaret->SetOnCaret([onCaret = fOnCaret](const vdk::TRect& rect) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [onCaret, rect] { onCaret(rect); },
                                          Qt::QueuedConnection);
            });
        }
        return fCaret->Available();
    }

private:
    std::function<void(const vdk::TRect& rect)> fOnCaret;
    std::unique_ptr<vdk::TAtspiCaret> fCaret;
};

vdk::TCaretSource* TX11ProgramPlatform::AccessibleCaret(std::function<void(const vdk::TRect& rect)> onCaret)
{
    if (!fAccessibleCaret) {
        fAccessibleCaret = std::make_shared<TLazyCaret>(std::move(onCaret));
        constexpr int kWarmUpMs = 1500;
        QTimer::singleShot(kWarmUpMs, QCoreApplication::instance(),
                           [caret = std::weak_ptr<TLazyCaret>(fAccessibleCaret)] {
                               if (auto c = caret.lock())
                                   c->Ensure();
                           });
    }
    return fAccessibleCaret.get();
}
