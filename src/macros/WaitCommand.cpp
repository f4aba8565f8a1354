/*
 * Makes a macro pause until a condition is met: a span of time, a moment, keyboard input, typed
 * characters, a window or a loaded web page. The option scan picks one condition and its value,
 * the timeout is fitted to the configured limit, and the matching branch then waits through
 * PumpUntil or WaitForWebPage. A wait that is cancelled, runs out or names no condition fails the
 * command with meWaitFailed. Input, character and window waits register an event with the shared
 * monitor and must delete it again afterwards.
 */
#include "core/DateTime.h"
#include "macros/DateEngine.h"
#include "macros/EventMonitor.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/MacroWaits.h"
#include "macros/OptionScan.h"
#include "platform/DesktopWindows.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>

namespace vdkmacro {

namespace {

// The values index both the keyword list in MacroWaitFor and the scan's Values, so their order
// must match that list.
enum TWaitKeyword { wkTimeout, wkWebPage, wkWindow, wkChars, wkInput, wkDateTime, wkTime };

// A time of day written "h:nn", "h:nn:ss", with an optional AM or PM; none for anything else.
std::optional<double> ParseTimeOfDay(const QString& text, const TMacroLocale& locale)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})[:.](\\d{2})(?:[:.](\\d{2}))?\\s*([A-Za-z]+)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    int h = m.captured(1).toInt();
    // Seconds that were not written give an empty capture, which toInt turns into 0.
    const int n = m.captured(2).toInt(), s = m.captured(3).toInt();
    const QString ampm = m.captured(4);
    if (!ampm.isEmpty()) {
        const bool pm = ampm.compare(locale.TimePMString, Qt::CaseInsensitive) == 0
            || ampm.compare(u"pm", Qt::CaseInsensitive) == 0;
        const bool am = ampm.compare(locale.TimeAMString, Qt::CaseInsensitive) == 0
            || ampm.compare(u"am", Qt::CaseInsensitive) == 0;
        if ((!pm && !am) || h < 1 || h > 12)
            return std::nullopt;
        // The remainder handles twelve o'clock: 12 AM becomes 0, 12 PM becomes 12 and 3 PM becomes
        // 15.
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || n > 59 || s > 59)
        return std::nullopt;
    // The result is a fraction of a day that can be added to a whole-day date: 18:00 is 64800 /
    // 86400 = 0.75.
    return (h * 3600 + n * 60 + s) / 86400.0;
}

// The moment of "-datetime": the day when the value is a date alone (else today), the
// time of day when it is a time alone (else midnight).
TDateTime WaitMoment(const QString& value, TDateTime now, const TMacroLocale& locale)
{
    double day = std::floor(now);
    if (!value.contains(QLatin1Char(' ')))
        if (const auto date = ParseLocaleDateTime(value, locale); date && std::floor(*date) == *date)
            day = *date;
    const double time = ParseTimeOfDay(value, locale).value_or(0.0);
    return day + time;
}

} // namespace

bool MacroWaitFor(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-timeout"), QStringLiteral("-webpageloaded"), QStringLiteral("-window"),
                      QStringLiteral("-chars"),   QStringLiteral("-input"),         QStringLiteral("-datetime"),
                      QStringLiteral("-time")};
    // The condition nearest the start counts: it is the one the scan reads last.
    int condition = -1;
    QString value;
    rules.OnMatch = [&](qsizetype keyword, const QString& v) {
        if (keyword != wkTimeout) {
            condition = int(keyword);
            value = v;
        }
    };
    const TOptionScanResult r = ScanOptions(args, rules);
    int timeout = 0;
    // An unreadable or negative timeout counts as not given.
    if (!TextToInt(r.Values[wkTimeout], timeout) || timeout < 0)
        timeout = 0;
    // A condition that never comes must not hold the insertion for ever.
    const int longest = engine.System().Settings.LongestWaitMs;
    // With a limit of 30000, a timeout of 60000 or none at all becomes 30000, while 5000 stays. A
    // limit of 0 imposes no cap. The result is used by the input, character, window and web page
    // waits.
    if (timeout == 0 || (longest > 0 && timeout > longest))
        timeout = longest;
    const auto failed = [&engine](const QString& why) { return engine.Fail(meWaitFailed, why); };

    switch (condition) {
    case wkTime: {
        int ms = 0;
        // A zero, negative or unreadable span is no error; the macro simply continues.
        if (!TextToInt(value, ms) || ms <= 0)
            return true;
        // No condition is passed, so letting the time run out is the success case here.
        return PumpUntil(engine, {}, ms) ? true : failed(QStringLiteral("The wait was cancelled."));
    }
    case wkDateTime: {
        // The moment is fixed once before waiting; worked out anew on each check, "today" would
        // move on at midnight. A moment already past ends the wait on its first check.
        const TDateTime moment = WaitMoment(value, engine.Now(), engine.Locale());
        return PumpUntil(engine, [&] { return engine.Now() >= moment; }, 0)
            ? true
            : failed(QStringLiteral("The wait was cancelled."));
    }
    case wkInput:
    case wkChars:
    case wkWindow: {
        TEventMonitor& monitor = EventMonitor();
        int key = 0;
        if (condition == wkInput && !TextToInt(value, key))
            key = 0;
        const TEventMonitor::THandle handle = condition == wkInput ? monitor.WaitForInput(quint16(key), false)
            : condition == wkChars                                 ? monitor.WaitForChars(value, false)
                                                                   : monitor.WaitForWnd(value, false);
        // A handle of 0 means nothing was registered, so there is nothing to delete on this path.
        if (handle == 0)
            return failed(QStringLiteral("The wait names nothing to wait for."));
        vdk::TDesktopWindows* windows = vdk::DesktopWindows();
        const bool ok = PumpUntil(
            engine,
            [&] {
                // A window that is already in front, or gets its title late, counts as well.
                if (condition == wkWindow && windows)
                    if (const vdk::TWindowId active = windows->ActiveWindow())
                        monitor.DoWndChanged({}, windows->WindowTitle(active));
                return monitor.IsSignalled(handle);
            },
            timeout);
        // The signal must be read before the event is deleted, and the deletion has to happen on
        // success and failure alike.
        const bool signalled = monitor.IsSignalled(handle);
        monitor.DeleteEvent(handle);
        return ok && signalled ? true : failed(QStringLiteral("What the phrase waits for did not happen in time."));
    }
    case wkWebPage: {
        QString failure;
        return WaitForWebPage(engine, value, timeout, failure) ? true : failed(failure);
    }
    default:
        return failed(QStringLiteral("The wait names nothing to wait for."));
    }
}

} // namespace vdkmacro
