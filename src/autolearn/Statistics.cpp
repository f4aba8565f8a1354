/*
 * Turns the counters of inserted phrases and characters into seconds and money saved, then into
 * the sentences the window shows. ComputeSavings comes first; the text functions and
 * TotalStatsVisible take its result and do no rate arithmetic themselves. Nothing here keeps
 * state, so the caller passes counters and savings that belong together.
 */
#include "autolearn/Statistics.h"

#include "controls/DialogRules.h"
#include "core/Translator.h"

#include <algorithm>
#include <cmath>

namespace vdk {

namespace {

QString Money(const QString& format, double amount)
{
    QString text = format;
    return text.replace(QLatin1String("%.2f"), QString::number(amount, 'f', 2));
}

} // namespace

TStatsSaved ComputeSavings(const TStatsCounters& c, int charsPerMinute, int hourlyRate, bool doStats)
{
    TStatsSaved s;
    if (charsPerMinute <= 0 || !doStats)
        return s;
    // Division is by whole minutes: 1000 characters at 120 a minute give 8 minutes, 480 seconds;
    // 20 phrases take off 60, leaving 420.
    s.TodayTime = std::max(0, (c.TodayChars / charsPerMinute) * 60 - c.TodayPhrases * 3);
    const int totalCost = c.TotalPhrases >= 1 ? (c.TotalPhrases - 1) * 3 : 0;
    s.TotalTime = std::max(0, (c.TotalChars / charsPerMinute) * 60 - totalCost);
    s.TodayMoney = double(s.TodayTime) / 60.0 * (double(hourlyRate) / 60.0);
    s.TotalMoney = double(s.TotalTime) / 60.0 * (double(hourlyRate) / 60.0);
    return s;
}

QString FormatDuration(int seconds)
{
    const int days = seconds / 86400;
    const int hours = seconds % 86400 / 3600;
    const int minutes = seconds % 3600 / 60;
    QStringList parts;
    // A zero unit is left out entirely, so 86460 seconds read as one day and one minute with no
    // hours between.
    const auto part = [&parts](int n, int unitText) {
        if (n > 0)
            parts << QString::number(n) + u' ' + Translator().TranslateStr(unitText);
    };
    part(days, days == 1 ? 518 : 515);
    part(hours, hours == 1 ? 517 : 514);
    part(minutes, 516);
    return parts.join(QStringLiteral(", "));
}

QString TodayStatsText(const TStatsCounters& c, const TStatsSaved& s)
{
    // Above 60 seconds FormatDuration has at least one minute to name, so the sentence below never
    // gets an empty duration.
    if (s.TodayTime <= 60)
        return Translator().TranslateStr(520);
    QString text = vdkctl::FormatText(Translator().TranslateStr(521), {QString::number(c.TodayPhrases),
                                                                      QString::number(c.TodayChars),
                                                                      FormatDuration(s.TodayTime)});
    if (s.TodayMoney > 0)
        text += u' ' + Money(Translator().TranslateStr(522), s.TodayMoney);
    return text;
}

QString TotalStatsText(const TStatsCounters& c, const TStatsSaved& s)
{
    QString text = vdkctl::FormatText(Translator().TranslateStr(523), {QString::number(c.TotalPhrases),
                                                                      QString::number(c.TotalChars),
                                                                      FormatDuration(s.TotalTime)});
    if (s.TotalMoney > 0)
        text += u' ' + Money(Translator().TranslateStr(524), s.TotalMoney);
    return text;
}

bool TotalStatsVisible(const TStatsSaved& s)
{
    return s.TotalTime > 60 && s.TotalTime - s.TodayTime > 600;
}

int MeasuredCharsPerMinute(double charsPerSecond)
{
    // Rounds up, but the tiny subtraction keeps floating-point noise from lifting a whole product:
    // 2.0 gives 120, 2.01 gives 121.
    return int(std::ceil(charsPerSecond * 60.0 - 1e-9));
}

} // namespace vdk
