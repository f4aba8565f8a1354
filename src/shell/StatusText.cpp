/*
 * Turns a snapshot of the program's state into the text shown under its title. StateLine tests the
 * states in a fixed order and returns at the first match, so moving a test changes which state
 * hides which.
 */
#include "shell/StatusText.h"

#include "core/Translator.h"

namespace {

QString Text(int number, const QString& value = {})
{
    QString text = Translator().TranslateStr(number);
    // An omitted value is a null string, and the text then keeps its "%s".
    return value.isNull() ? text : text.replace(QLatin1String("%s"), value);
}

QString StateLine(const TStatusState& s)
{
    if (s.Loading)
        return Text(2940);
    if (s.Saving)
        return Text(2941);
    if (s.AlLoading)
        return Text(2736);
    if (s.AlSaving)
        return Text(2737);
    if (s.ConnectCount < s.NetworkCount)
        return s.ConnectProblem.isEmpty() ? Text(959) : s.ConnectProblem;
    if (!s.DatabaseProblem.isEmpty())
        return s.DatabaseProblem;
    if (s.Disabled)
        return Text(870);
    if (s.LibraryExists) {
        if (!s.WaitingFor.isEmpty())
            return Text(5758, s.WaitingFor);
        if (!s.BothKept.isEmpty())
            return s.BothKept;
        if (s.BusyCount > 0)
            return Text(869, s.BusyUsers);
        switch (s.AllBlockedReason) {
        case 5: return Text(853);
        case 6: return Text(854);
        case 7: return Text(866);
        default: break;
        }
    }
    if (!s.LoadFailures.isEmpty())
        return s.LoadFailures;
    // From one hour on: 3600 seconds and 12.5 saved put "12.50" into text 956, while 3599 seconds
    // fall through to text 2818.
    if (s.DoStats && s.TimeSaved >= 3600 && s.MoneySaved > 0)
        return Text(956, QString::number(s.MoneySaved, 'f', 2));
    return Text(2818);
}

} // namespace

QString GetStatusText(const QString& title, const TStatusState& state)
{
    return title + QLatin1Char('\r') + StateLine(state);
}
