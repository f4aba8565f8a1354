/*
 * Lets a running macro wait without blocking the event loop. One polling loop does all the
 * waiting, with time and cancellation taken from the engine; the other two functions supply the
 * condition. The window wait needs a process that was already started, while the page wait opens
 * the page itself, after it has begun to listen for load reports.
 */
#include "macros/MacroWaits.h"

#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "platform/DesktopWindows.h"
#include "platform/PageLoadEvents.h"
#include "platform/ShellLauncher.h"

#include <QCoreApplication>

namespace vdkmacro {

// True when the condition holds, false on cancel. When time runs out the result is true only
// without a condition, as the call was then a plain pause. A time-out of 0 or less means no limit
// when there is a condition.
bool PumpUntil(TMacroEngine& engine, const std::function<bool()>& done, qint64 timeoutMs)
{
    if (!done && timeoutMs <= 0)
        return true;
    const IMacroClock& clock = engine.Clock();
    const std::uint32_t start = clock.TickCount();
    constexpr int kSliceMs = 10;
    for (;;) {
        // Tested before cancel and time, so a condition that already holds succeeds at once.
        if (done && done())
            return true;
        if (engine.Canceled())
            return false;
        // Subtracted in 32 bits before widening, so a wrap of the tick counter does no harm.
        const qint64 elapsed = std::uint32_t(clock.TickCount() - start);
        const qint64 left = timeoutMs > 0 ? timeoutMs - elapsed : kSliceMs;
        if (timeoutMs > 0 && left <= 0)
            return !done;
        // Short slices bound the delay before a cancel is noticed. A limit of 25 ms is waited as
        // about 10, 10 and 5.
        clock.Wait(int(qMin<qint64>(left, kSliceMs)));
    }
}

// Lists the top-level windows anew on each pass, since the window may appear at any time. Without
// window access or a valid pid it fails at once.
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

// A cancel before the page has loaded also sets failure, while a cancel in the closing pause
// returns false with failure empty.
bool WaitForWebPage(TMacroEngine& engine, const QString& url, int timeoutMs, QString& failure)
{
    failure.clear();
    if (url.trimmed().isEmpty()) {
        failure = QStringLiteral("The wait names no page.");
        return false;
    }
    vdk::TPageLoadEvents* loads = engine.System().PageLoads;
    QString why;
    const bool reported = loads && loads->Available(why);
    bool loaded = false;
    // Listening starts before the page is opened, or a quick load could be missed. Once set,
    // loaded stays true whatever page is reported next.
    if (reported)
        loads->Watch([&](const QString& page) { loaded = loaded || vdk::IsRequestedPage(url, page); });
    if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
        launcher->OpenDocument(url);
    if (!reported) {
        failure = QStringLiteral("The page \"%1\" was opened, but no browser can report here when it has loaded: %2")
                      .arg(url, why.isEmpty() ? QStringLiteral("there is no accessibility bus.") : why);
        return false;
    }
    // A page that never completes must not hold the insertion for ever either.
    const int longest = engine.System().Settings.LongestWaitMs;
    // The shorter limit counts: 5000 against 600000 gives 5000, and 0 gives 600000. If both are 0
    // the wait ends only by load or cancel.
    const int limit = timeoutMs > 0 && (longest <= 0 || timeoutMs < longest) ? timeoutMs : longest;
    PumpUntil(engine, [&] { return loaded; }, limit);
    // The callback refers to local variables, so it has to be removed before any return below.
    loads->Watch(nullptr);
    if (!loaded) {
        failure = QStringLiteral("The page \"%1\" did not load.").arg(url);
        return false;
    }
    PumpUntil(engine, {}, 1000);
    return !engine.Canceled();
}

} // namespace vdkmacro
