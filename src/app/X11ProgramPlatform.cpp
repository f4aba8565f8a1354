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
// start, whichever is first: connecting to its bus must not hold the start. The
// browsers' page loads are heard on the same connection.
class TX11ProgramPlatform::TLazyCaret : public vdk::TCaretSource, public vdk::TPageLoadEvents {
public:
    // The first caller's handler stays: the program hands the same one each time.
    void SetOnCaret(std::function<void(const vdk::TRect& rect)> onCaret)
    {
        if (!*fOnCaret)
            *fOnCaret = std::move(onCaret);
    }
    bool CaretOf(vdk::TWindowId window, vdk::TRect& rect) override
    {
        return Ensure() && fCaret->CaretOf(window, rect);
    }
    bool FocusIsPassword() override { return fCaret && fCaret->FocusIsPassword(); }
    bool Available(QString& why) override
    {
        if (Ensure())
            return true;
        why = QStringLiteral("the desktop's accessibility bus (AT-SPI) does not answer.");
        return false;
    }
    void Watch(std::function<void(const QString& url)> onLoaded) override
    {
        if (!Ensure())
            return;
        if (!onLoaded) {
            fCaret->SetOnDocumentLoaded(nullptr);
            return;
        }
        fCaret->SetOnDocumentLoaded([onLoaded = std::move(onLoaded)](const QString& url) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [onLoaded, url] { onLoaded(url); },
                                      Qt::QueuedConnection);
        });
    }
    bool Ensure()
    {
        if (!fCaret) {
            fCaret = std::make_unique<vdk::TAtspiCaret>();
            // Read on the main thread only, where it is set.
            fCaret->SetOnCaret([onCaret = fOnCaret](const vdk::TRect& rect) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [onCaret, rect] {
                    if (*onCaret)
                        (*onCaret)(rect);
                }, Qt::QueuedConnection);
            });
        }
        return fCaret->Available();
    }

private:
    std::shared_ptr<std::function<void(const vdk::TRect& rect)>> fOnCaret =
        std::make_shared<std::function<void(const vdk::TRect& rect)>>();
    std::unique_ptr<vdk::TAtspiCaret> fCaret;
};

void TX11ProgramPlatform::EnsureLazyCaret()
{
    if (fAccessibleCaret)
        return;
    fAccessibleCaret = std::make_shared<TLazyCaret>();
    constexpr int kWarmUpMs = 1500;
    QTimer::singleShot(kWarmUpMs, QCoreApplication::instance(), [caret = std::weak_ptr<TLazyCaret>(fAccessibleCaret)] {
        if (auto c = caret.lock())
            c->Ensure();
    });
}

vdk::TCaretSource* TX11ProgramPlatform::AccessibleCaret(std::function<void(const vdk::TRect& rect)> onCaret)
{
    EnsureLazyCaret();
    fAccessibleCaret->SetOnCaret(std::move(onCaret));
    return fAccessibleCaret.get();
}

vdk::TPageLoadEvents* TX11ProgramPlatform::PageLoads()
{
    EnsureLazyCaret();
    return fAccessibleCaret.get();
}
