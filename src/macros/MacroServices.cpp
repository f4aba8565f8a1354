/*
 * Turns a Qt locale into the macro language's formats and supplies the system clock. The
 * conversion first finds the date and time separators in Qt's short patterns, then rewrites each
 * pattern letter by letter with these separators as placeholders, and last copies names and number
 * signs, with fallbacks where the locale gives nothing usable. The clock's tick counter is meant
 * for differences, and its wait runs a nested event loop.
 */
#include "macros/MacroServices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace vdkmacro {

namespace {

// The first character outside quotes that is neither letter nor space: "." for "d.M.yy", ":" for
// "h:mm AP". A null character when there is none, which the caller replaces with a default.
QChar FirstSeparator(const QString& qtFormat)
{
    bool quoted = false;
    for (QChar c : qtFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return {};
}

// Qt's pattern letters (d M y h H m s z AP) become the macro pattern letters (d m y h n s z AMPM).
QString ConvertQtPattern(const QString& f, QChar dateSep, QChar timeSep)
{
    QString out;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        // A run of equal characters is taken as one unit, so "HH:mm" becomes "hh:nn". Minutes have
        // to change to "n" because "m" means the month in macro patterns.
        qsizetype run = 1;
        while (i + run < f.size() && f[i + run] == c)
            ++run;
        switch (c.unicode()) {
        case 'd': case 'y': case 's': case 'z':
            out += QString(run, c); break;
        case 'M':
            out += QString(run, QLatin1Char('m')); break;
        case 'h': case 'H':
            out += QString(run, QLatin1Char('h')); break;
        case 'm':
            out += QString(run, QLatin1Char('n')); break;
        case 'A': case 'a':
            // Qt writes the marker as "AP", "ap", "A" or "a". The run counted above only covers
            // equal letters, so it is set again to the length really used.
            out += QStringLiteral("AMPM");
            if (i + 1 < f.size() && (f[i + 1] == QLatin1Char('P') || f[i + 1] == QLatin1Char('p')))
                run = 2;
            else
                run = 1;
            break;
        case 't':
            // The blank in front of the zone stays in the output: "h:mm:ss AP t" gives "h:nn:ss
            // AMPM " with a trailing blank, which the caller trims from the long time format.
            break; // time zone: no equivalent
        // Quoted text moves from single to double quotes: "d 'de' MMMM" becomes d "de" mmmm. Two
        // single quotes in a row stand for the quote character itself. Without a closing quote the
        // rest of the pattern is literal, and the run then ends the loop.
        case '\'': {
            const qsizetype close = f.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? f.size() : close;
            const QString text = f.mid(i + 1, end - i - 1);
            out += text.isEmpty() ? QStringLiteral("\"'\"") : QLatin1Char('"') + text + QLatin1Char('"');
            run = end - i + 1;
            break;
        }
        default:
            // With "." as date separator "d.M.yyyy" becomes "d/m/yyyy". If both separators are the
            // same character, the date one wins. Other letters are quoted so that they are not
            // read as pattern letters.
            for (qsizetype k = 0; k < run; ++k) {
                if (c == dateSep && !dateSep.isNull())
                    out += QLatin1Char('/');
                else if (c == timeSep && !timeSep.isNull())
                    out += QLatin1Char(':');
                else if (c.isLetter())
                    out += QLatin1Char('"') + QString(c) + QLatin1Char('"');
                else
                    out += c;
            }
        }
        i += run;
    }
    return out;
}

} // namespace

TMacroLocale TMacroLocale::FromQLocale(const QLocale& locale, int fractionDigits)
{
    TMacroLocale l;
    const QString qShortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString qLongTime = locale.timeFormat(QLocale::LongFormat);
    const QString qShortTime = locale.timeFormat(QLocale::ShortFormat);
    // Both separators must be settled before the patterns are converted, since the conversion
    // looks for them.
    l.DateSeparator = FirstSeparator(qShortDate);
    if (l.DateSeparator.isNull())
        l.DateSeparator = QLatin1Char('/');
    l.TimeSeparator = FirstSeparator(qShortTime);
    if (l.TimeSeparator.isNull())
        l.TimeSeparator = QLatin1Char(':');
    l.ShortDateFormat = ConvertQtPattern(qShortDate, l.DateSeparator, l.TimeSeparator);
    // Null separators switch the placeholders off, so the punctuation of the long date stays
    // literal.
    l.LongDateFormat = ConvertQtPattern(locale.dateFormat(QLocale::LongFormat), QChar(), QChar());
    // The long time format of Qt carries the zone name, which the macro pattern cannot say.
    l.LongTimeFormat = ConvertQtPattern(qLongTime, l.DateSeparator, l.TimeSeparator).trimmed();
    l.ShortTimeFormat = ConvertQtPattern(qShortTime, l.DateSeparator, l.TimeSeparator);
    // Qt counts days from 1 for Monday, the lists from 0. Writing by index works because the
    // defaults already fill all seven places.
    for (int d = 1; d <= 7; ++d) {
        l.ShortDayNames[d - 1] = locale.dayName(d, QLocale::ShortFormat);
        l.LongDayNames[d - 1] = locale.dayName(d, QLocale::LongFormat);
    }
    for (int m = 1; m <= 12; ++m) {
        l.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        l.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    if (!locale.amText().isEmpty())
        l.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        l.TimePMString = locale.pmText();
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // A sign that is not exactly one UTF-16 unit cannot be held in a QChar, so the default takes
    // its place.
    l.DecimalSeparator = dec.size() == 1 ? dec[0] : QLatin1Char('.');
    l.ThousandSeparator = group.size() == 1 ? group[0] : QLatin1Char(',');
    // The fallback above can cause a clash: with "," as decimal sign and no usable group sign both
    // would be ",", so the group sign becomes ".".
    if (l.ThousandSeparator == l.DecimalSeparator)
        l.ThousandSeparator = l.DecimalSeparator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    l.FractionDigits = fractionDigits;
    return l;
}

TDateTime TSystemMacroClock::Now() const
{
    return vdk::NowLocal();
}

// The timer starts at the first call and is shared by all instances, so a single value means
// nothing by itself. The 32-bit value wraps after about 49.7 days.
std::uint32_t TSystemMacroClock::TickCount() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<std::uint32_t>(timer.elapsed());
}

// Other events are handled before this returns, user input included, so slots may run in the
// middle of a macro. A negative time counts as 0.
void TSystemMacroClock::Wait(int milliseconds) const
{
    QEventLoop loop;
    QTimer::singleShot(qMax(0, milliseconds), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

} // namespace vdkmacro
