#include "macros/MacroWaits.h"

#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "platform/DesktopWindows.h"
#include "platform/ShellLauncher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace vdkmacro {

bool PumpUntil(TMacroEngine& engine, const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    constexpr int kSliceMs = 10;
    for (;;) {
        if (done && done())
            return true;
        if (engine.Canceled())
            return false;
        const qint64 left = timeoutMs > 0 ? timeoutMs - timer.elapsed() : kSliceMs;
        if (timeoutMs > 0 && left <= 0)
            return !done;
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, kSliceMs)), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::AllEvents);
    }
}

bool WaitForProgramWindow(TMacroEngine& engine, qint64 pid, int timeoutMs)
{
    vdk::TDesktopWindows* windows = vdk::DesktopWindows();
    if (!windows || pid <= 0)
        return false;
    return PumpUntil(
        engine,
        [&] {
            for (vdk::TWindowId w : windows->TopLevelWindows())
                if (windows->WindowPid(w) == pid)
                    return true;
            return false;
        },
        timeoutMs);
}

bool WaitForWebPage(TMacroEngine& engine, const QString& url, int timeoutMs)
{
    TMacroSystem& system = engine.System();
    if (url.isEmpty() || !system.Http)
        return false;
    if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
        launcher->OpenDocument(url);
    // The browser does not tell us when its page is complete: our own fetch of the same
    // address, to its last byte, stands in for that moment.
    DebugLog().Add(QStringLiteral("Page wait: loaded means our own fetch of the address completed"), false, 7);
    THttpRequest request;
    request.Url = url.contains(QLatin1String("://")) ? url : QStringLiteral("http://") + url;
    request.TimeoutMs = timeoutMs;
    const THttpReply reply = system.Http->Send(request, [&engine] { return engine.Canceled(); });
    if (!reply.Ok || reply.Status >= 400)
        return false;
    PumpUntil(engine, {}, 1000);
    return !engine.Canceled();
}

} // namespace vdkmacro
