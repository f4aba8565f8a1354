// The "input" and "calendar" commands: they ask the user through the macro
// windows, and remember each answer under its prompt for the rest of the insertion.
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "macros/DateEngine.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/MacroWindows.h"
#include "macros/OptionScan.h"

#include <cmath>

namespace vdkmacro {

namespace {

// Answers sit in a second list at the same index as their key, so the position found here picks
// the answer too.
qsizetype FindRemembered(const QStringList& keys, const QString& key)
{
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (vdk::CompareTextInvariant(keys[i], key) == 0)
            return i;
    return -1;
}

} // namespace

bool MacroInput(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-head"), QStringLiteral("-def"), QStringLiteral("-single")};
    rules.Trim = TOptionTrim::None;
    rules.CutBeforeKeyword = true;
    const TOptionScanResult o = ScanOptions(args, rules);
    const bool anyOption = o.Found[0] || o.Found[1] || o.Found[2];
    QString prompt = anyOption ? o.Values[0] : args.trimmed();
    TMacroExpansionState& state = engine.State();
    // The search comes before an empty prompt gets its default caption, while the answer is stored
    // under that caption, so commands without a prompt each ask anew.
    if (const qsizetype i = FindRemembered(state.InputPrompts, prompt); i >= 0) {
        engine.SetOutsideResult(state.InputAnswers[i]);
        return true;
    }
    if (prompt.isEmpty())
        prompt = Translator().TranslateStr(1218);
    IMacroWindows* windows = engine.System().Windows;
    const std::optional<QString> answer =
        windows ? windows->AskInput({.Caption = prompt, .Default = o.Values[1], .Single = o.Found[2]}) : std::nullopt;
    // An empty string still counts as an answer; only a missing one, which is also what a system
    // without windows gives, ends in meCancelled.
    if (!answer) {
        engine.SetResult({});
        return engine.Fail(meCancelled, QStringLiteral("The question was not answered."));
    }
    // Both lists must grow together, or the index from FindRemembered would pick the wrong answer.
    state.InputPrompts.append(prompt);
    state.InputAnswers.append(*answer);
    // Typed text goes out as text, whatever it looks like.
    engine.SetOutsideResult(*answer);
    return true;
}

// Gets a date first, from an earlier answer under the same head or from the window, and then
// formats it with this command's own -w, -d and -f. The date is remembered and not its text, so
// two commands with one head can show the same day in different formats.
bool MacroCalendar(TMacroEngine& engine, const QString& args)
{
    // The keywords start with a blank, so an option at the very start needs one put before it.
    const QString text = args.isEmpty() || args.startsWith(QLatin1Char(' ')) ? args : QLatin1Char(' ') + args;
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral(" -head"), QStringLiteral(" -manual"), QStringLiteral(" -def"),
                      QStringLiteral(" -s"),    QStringLiteral(" -w"),      QStringLiteral(" -d"),
                      QStringLiteral(" -f")};
    // Must follow the order of rules.Keywords, since these values index the scan result.
    enum { kHead, kManual, kDef, kShift, kW, kD, kF };
    QString dateOptions;
    // Gathers the format options as the scan meets them. It reads rules by reference, so rules
    // must live as long as the scan.
    rules.OnMatch = [&rules, &dateOptions](qsizetype k, const QString& value) {
        if (k == kW || k == kD || k == kF)
            dateOptions += QLatin1Char(' ') + rules.Keywords[k] + QLatin1Char(' ') + value;
    };
    const TOptionScanResult o = ScanOptions(text, rules);
    const TMacroLocale& locale = engine.Locale();
    const QString head = o.Values[kHead];
    TMacroExpansionState& state = engine.State();
    TDateTime date = 0;
    if (const qsizetype i = head.isEmpty() ? -1 : FindRemembered(state.CalendarHeads, head); i >= 0) {
        date = state.CalendarDates[i];
    } else {
        const QString caption = head.isEmpty() ? Translator().TranslateStr(1339) : head;
        const TDateTime now = engine.Now();
        TDateTime initial = std::floor(now);
        // -s wins over -def. The shifted date is written in the locale's short format and read
        // back; if it cannot be read, the window starts at today.
        if (o.Found[kShift]) {
            const QString shifted = FormatMacroDateTime(
                QStringLiteral("-f ") + locale.ShortDateFormat + QStringLiteral(" -s ") + o.Values[kShift],
                QStringLiteral("c"), now, locale);
            if (const auto d = ParseLocaleDateTime(shifted, locale))
                initial = std::floor(*d);
        } else if (const auto d = ParseLocaleDateTime(o.Values[kDef], locale)) {
            initial = std::floor(*d);
        }
        IMacroWindows* windows = engine.System().Windows;
        const std::optional<TDateTime> chosen =
            windows ? windows->AskDate({.Caption = caption, .Date = initial, .ShowManual = o.Found[kManual]})
                    : std::nullopt;
        if (!chosen) {
            engine.SetResult({});
            return engine.Fail(meCancelled, QStringLiteral("The question was not answered."));
        }
        date = *chosen;
        // A date asked for under the default caption is not remembered, so calendars without -head
        // each ask.
        if (caption != Translator().TranslateStr(1339)) {
            state.CalendarHeads.append(caption);
            state.CalendarDates.append(date);
        }
    }
    // A date of 0 stands for no date and gives an empty result.
    engine.SetResult(date == 0 ? QString() : FormatMacroDateTime(dateOptions, QStringLiteral("ddddd"), date, locale));
    return true;
}

} // namespace vdkmacro
