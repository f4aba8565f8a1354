#include "macros/MacroWaits.h"

#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "platform/DesktopWindows.h"
#include "platform/ShellLauncher.h"

#include <QCoreApplication>

namespace vdkmacro {

bool PumpUntil(TMacroEngine& engine, const std::function<bool()>& done, qint64 timeoutMs)
{
    if (!done && timeoutMs <= 0)
        return true;
    const IMacroClock& clock = engine.Clock();
    const std::uint32_t start = clock.TickCount();
    constexpr int kSliceMs = 10;
    for (;;) {
        if (done && done())
            return true;
        if (engine.Canceled())
            return false;
        const qint64 elapsed = std::uint32_t(clock.TickCount() - start);
        const qint64 left = timeoutMs > 0 ? timeoutMs - elapsed : kSliceMs;
        if (timeoutMs > 0 && left <= 0)
            return !done;
        clock.Wait(int(qMin<qint64>(left, kSliceMs)));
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
    // A page that never completes must not hold the insertion for ever either.
    const int longest = system.Settings.LongestWaitMs;
    request.TimeoutMs = timeoutMs > 0 && (longest <= 0 || timeoutMs < longest) ? timeoutMs : longest;
    const THttpReply reply = system.Http->Send(request, [&engine] { return engine.Canceled(); });
    if (!reply.Ok || reply.Status >= 400)
        return false;
    PumpUntil(engine, {}, 1000);
    return !engine.Canceled();
}

} // namespace vdkmacro
