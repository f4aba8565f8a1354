/*
 * Evaluates the option text of a date command against a base moment and hands the formatted text
 * to the engine. FormatMacroDateTime drives the work: it scans the options, may replace the base
 * through ParseLocaleDateTime, shifts, rounds, and then prints a day number, a week number or a
 * pattern. In between, a moment is held as a TMoment, so day and millisecond arithmetic stay
 * apart; ToMoment and FromMoment are the way in and out. AppendPattern does the printing and calls
 * itself for patterns that stand for a locale format. The shifts run in a fixed order, whatever
 * order the user wrote them in.
 */
#include "macros/DateEngine.h"

#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/OptionScan.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>

namespace vdkmacro {

namespace {

// 24 * 60 * 60 * 1000.
constexpr qint64 kMsPerDay = 86'400'000;

// A moment as calendar date and milliseconds of the day: the naive local wall clock.
struct TMoment {
    QDate Date;
    // Stays in 0 to 86,399,999; AddMs restores this range after each carry.
    qint64 Ms = 0;
};

// UTC is used in both directions because it has no daylight saving: no wall clock time is missing
// or doubled, so a moment survives the round trip.
TMoment ToMoment(TDateTime value)
{
    const QDateTime dt = vdk::TDateTimeToDateTime(value, Qt::UTC);
    return {dt.date(), dt.time().msecsSinceStartOfDay()};
}

TDateTime FromMoment(const TMoment& m)
{
    // The cast to int loses nothing, as a day's milliseconds stay far below the 32-bit limit.
    return vdk::DateTimeToTDateTime(
        QDateTime(m.Date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(m.Ms)), Qt::UTC));
}

// Also turns down an invalid QDate, which is how a date like 31 February is caught in
// ParseLocaleDateTime.
bool InRange(const QDate& d)
{
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

// Adds milliseconds, carrying whole days; false when the result leaves the years 1..9999.
bool AddMs(TMoment& m, qint64 ms)
{
    // Division truncates toward zero, so a negative remainder must borrow a day. 00:30 less one
    // hour gives total -1,800,000 and days 0; the borrow makes it 84,600,000 (23:30) and days -1.
    qint64 total = m.Ms + ms;
    qint64 days = total / kMsPerDay;
    total %= kMsPerDay;
    if (total < 0) {
        total += kMsPerDay;
        --days;
    }
    const QDate d = m.Date.addDays(days);
    if (!InRange(d))
        return false;
    // The moment is written only after the range check, so a failed call leaves it untouched.
    m.Date = d;
    m.Ms = total;
    return true;
}

bool IsSkipped(const QDate& d, bool includeSaturday)
{
    // Qt counts Monday as 1 and Sunday as 7.
    const int dow = d.dayOfWeek();
    return dow == 7 || (dow == 6 && !includeSaturday);
}

// Shift text: numbers (sign and digits) each followed by a unit letter; shift by unit.
void ReadShiftText(const QString& s, qint64 shift[8])
{
    // Signs count as number characters anywhere, so "+1M-2d" splits at the letters into "+1" with
    // M and "-2" with d.
    auto isNumChar = [](QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); };
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (!isNumChar(s[i]))
            continue;
        qsizetype j = i + 1;
        while (j < s.size() && isNumChar(s[j]))
            ++j;
        if (j >= s.size())
            return; // a number without unit letter shifts nothing
        bool ok = false;
        const int n = s.mid(i, j - i).toInt(&ok);
        // A number that does not read ("+-3", beyond 32 bits) is skipped rather than failing the command.
        if (ok) {
            int slot = 0;
            // The case of the letter matters: w is workdays Monday to Friday, W workdays with
            // Saturday, M months, N minutes. Any other character, d included, falls to slot 0, the
            // days.
            switch (s[j].unicode()) {
            case 'w': slot = 1; break;
            case 'W': slot = 2; break;
            case 'M': slot = 3; break;
            case 'Y': slot = 4; break;
            case 'H': slot = 5; break;
            case 'N': slot = 6; break;
            case 'S': slot = 7; break;
            default: slot = 0;
            }
            // A unit given twice keeps its last number; the two are not added up.
            shift[slot] = n;
        }
        i = j; // the loop's ++i goes on behind the unit letter
    }
}

// Whether an "am/pm", "a/p" or "ampm" marker follows before the next hour specifier.
bool UsesTwelveHours(const QString& f, qsizetype from)
{
    // Holds the open quote character while inside quoted text, so that letters there count neither
    // as a marker nor as an hour.
    QChar quote;
    for (qsizetype i = from; i < f.size(); ++i) {
        const QChar c = f[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // The next hour specifier ends the search, since a marker behind it belongs to that one.
        // In "h H am/pm" the first hour is therefore printed on the 24-hour clock.
        if (c == QLatin1Char('h') || c == QLatin1Char('H'))
            return false;
        if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            const QStringView rest = QStringView(f).mid(i);
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive) || rest.startsWith(u"a/p", Qt::CaseInsensitive)
                || rest.startsWith(u"ampm", Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// The width is a minimum: Pad(5, 2) gives "05", while Pad(2024, 2) still gives "2024".
QString Pad(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// Walks the pattern once, appending to out. Each case consumes its whole run of letters and
// advances i itself, so a new case must do the same or the loop stands still.
void AppendPattern(QString& out, const QString& f, const TMoment& m, const TMacroLocale& loc, int depth)
{
    // Stops patterns that refer to each other in a circle, such as a short date format containing
    // "ddddd"; the nested call then adds nothing.
    if (depth > 3)
        return; // a locale pattern naming itself
    const QDate d = m.Date;
    const int hour = static_cast<int>(m.Ms / 3'600'000);
    const int minute = static_cast<int>(m.Ms / 60'000 % 60);
    const int second = static_cast<int>(m.Ms / 1000 % 60);
    const int msec = static_cast<int>(m.Ms % 1000);
    // Remembers the last letter specifier, because "m" means minutes right after an hour.
    // Separators and quoted text do not change it, so "hh:mm" prints minutes and "dd/mm" the
    // month.
    QChar lastToken = QLatin1Char(' ');
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        QChar token = c.toUpper();
        // Compares with the character in the pattern, not with token, so an "m" that was turned
        // into minutes still counts its own run.
        auto count = [&]() {
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n].toUpper() == c.toUpper())
                ++n;
            return n;
        };
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            // lastToken becomes N after this, so a second "m" group later in the same pattern is
            // the month again.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        switch (token.unicode()) {
        case '"':
        case '\'': {
            const qsizetype close = f.indexOf(c, i + 1);
            // Without a closing quote the rest of the pattern is copied, and i ends up past the
            // end, which finishes the loop.
            const qsizetype end = close < 0 ? f.size() : close;
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // The nested calls start with their own lastToken, so an hour in front of "c" has no
        // influence on an "m" in the locale formats.
        case 'C':
            AppendPattern(out, loc.ShortDateFormat, m, loc, depth + 1);
            out += QLatin1Char(' ');
            AppendPattern(out, loc.LongTimeFormat, m, loc, depth + 1);
            i += 1;
            continue;
        case 'Y': {
            const qsizetype n = count();
            // One or two letters give 2005 as "05", three or more as "2005".
            out += n <= 2 ? Pad(d.year() % 100, 2) : Pad(d.year(), 4);
            i += n;
            continue;
        }
        case 'E': {
            const qsizetype n = count();
            out += n <= 1 ? QString::number(d.year()) : Pad(d.year(), 2);
            i += n;
            continue;
        }
        case 'G': {
            const qsizetype n = count();
            out += n <= 1 ? QStringLiteral("AD") : QStringLiteral("A.D.");
            i += n;
            continue;
        }
        case 'M': {
            const qsizetype n = count();
            if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += Pad(d.month(), 2);
            else if (n == 3)
                out += loc.ShortMonthNames.value(d.month() - 1);
            else
                out += loc.LongMonthNames.value(d.month() - 1);
            i += n;
            continue;
        }
        // One to four letters print the day itself; five stand for the locale's short date and six
        // or more for its long date.
        case 'D': {
            const qsizetype n = count();
            switch (n) {
            case 1: out += QString::number(d.day()); break;
            case 2: out += Pad(d.day(), 2); break;
            // dayOfWeek starts at 1 for Monday, so the locale's day name lists must begin with
            // Monday.
            case 3: out += loc.ShortDayNames.value(d.dayOfWeek() - 1); break;
            case 4: out += loc.LongDayNames.value(d.dayOfWeek() - 1); break;
            case 5: AppendPattern(out, loc.ShortDateFormat, m, loc, depth + 1); break;
            default: AppendPattern(out, loc.LongDateFormat, m, loc, depth + 1); break;
            }
            i += n;
            continue;
        }
        case 'H': {
            const qsizetype n = count();
            int h = hour;
            if (UsesTwelveHours(f, i + n)) {
                // On the 12-hour clock 0 and 12 both print as 12, and 13 prints as 1.
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : Pad(h, 2);
            i += n;
            continue;
        }
        case 'N': {
            const qsizetype n = count();
            out += n == 1 ? QString::number(minute) : Pad(minute, 2);
            i += n;
            continue;
        }
        case 'S': {
            const qsizetype n = count();
            out += n == 1 ? QString::number(second) : Pad(second, 2);
            i += n;
            continue;
        }
        case 'Z': {
            const qsizetype n = count();
            out += n == 1 ? QString::number(msec) : Pad(msec, 3);
            i += n;
            continue;
        }
        case 'T': {
            const qsizetype n = count();
            // A single "t" takes the short time format, a longer run the long one.
            AppendPattern(out, n == 1 ? loc.ShortTimeFormat : loc.LongTimeFormat, m, loc, depth + 1);
            i += n;
            continue;
        }
        // "am/pm" and "a/p" print the letters found in the pattern, so "AM/PM" gives "AM" and
        // "am/pm" gives "am"; "ampm" takes the locale's own strings. Any other "a" is copied as
        // plain text.
        case 'A': {
            const QStringView rest = QStringView(f).mid(i);
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                out += hour < 12 ? rest.mid(0, 2).toString() : rest.mid(3, 2).toString();
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += hour < 12 ? rest.mid(0, 1).toString() : rest.mid(2, 1).toString();
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += hour < 12 ? loc.TimeAMString : loc.TimePMString;
                i += 4;
            } else {
                out += c;
                i += 1;
            }
            continue;
        }
        case '/':
            out += loc.DateSeparator;
            i += 1;
            continue;
        case ':':
            out += loc.TimeSeparator;
            i += 1;
            continue;
        default:
            out += c;
            i += 1;
        }
    }
}

// The order of day, month and year in a short date pattern, as "DMY", "MDY" or "YMD".
QString DateOrder(const QString& pattern)
{
    QString order;
    // Only the first appearance of each letter counts: "dd.MM.yyyy" gives "DMY". If one of the
    // three is absent the order falls back to "MDY", so callers can rely on three characters.
    for (QChar c : pattern) {
        const QChar u = c.toUpper();
        if ((u == QLatin1Char('D') || u == QLatin1Char('M') || u == QLatin1Char('Y')) && !order.contains(u))
            order += u;
    }
    if (order.size() != 3)
        return QStringLiteral("MDY");
    return order;
}

} // namespace

// Walks one workday at a time and steps over skipped days in the direction of travel. From a
// Friday, +1 lands on Monday, or on Saturday when that counts as a workday; from a Sunday, -1
// lands on Friday or Saturday accordingly. A count of 0 leaves even a weekend date where it is.
TDateTime ShiftWorkdays(int count, bool includeSaturday, TDateTime date)
{
    if (count == 0)
        return date;
    TMoment m = ToMoment(date);
    // The sign moves into step, and the loop then counts down the magnitude.
    const int step = count > 0 ? 1 : -1;
    // Beyond about 10,000 years of workdays the date would leave the calendar: nothing moves.
    if (std::abs(static_cast<qint64>(count)) > 3'700'000)
        return date;
    QDate d = m.Date;
    // Widened before abs, because the smallest int has no positive counterpart in 32 bits.
    for (qint64 k = std::abs(static_cast<qint64>(count)); k > 0; --k) {
        d = d.addDays(step);
        while (IsSkipped(d, includeSaturday))
            d = d.addDays(step);
    }
    if (!InRange(d))
        return date;
    m.Date = d;
    return FromMoment(m);
}

QString FormatDateTimePattern(const QString& pattern, TDateTime moment, const TMacroLocale& locale)
{
    QString out;
    AppendPattern(out, pattern, ToMoment(moment), locale, 0);
    return out;
}

// Splits at the first blank into date and time, then puts the numbers in place by the locale's
// order. Any piece that does not fit makes the whole text unreadable; nothing is guessed or cut
// off.
std::optional<TDateTime> ParseLocaleDateTime(const QString& text, const TMacroLocale& locale, int defaultYear)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? s : s.left(blank);
    const QString timePart = blank < 0 ? QString() : s.mid(blank + 1).trimmed();
    const QStringList pieces = datePart.split(locale.DateSeparator);
    if (pieces.size() < 2 || pieces.size() > 3)
        return std::nullopt;
    QList<int> nums;
    for (const QString& p : pieces) {
        bool ok = false;
        const int v = p.toInt(&ok);
        // An empty piece, as from a doubled separator, fails toInt and is refused here too.
        if (!ok || v < 0)
            return std::nullopt;
        nums << v;
    }
    const QString order = DateOrder(locale.ShortDateFormat);
    // A defaultYear of 0 or less means the current year; a year in the text replaces either.
    int day = 0, month = 0, year = defaultYear > 0 ? defaultYear : QDate::currentDate().year();
    bool twoDigitYear = false;
    if (nums.size() == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == QLatin1Char('D'))
                day = nums[k];
            else if (order[k] == QLatin1Char('M'))
                month = nums[k];
            else {
                year = nums[k];
                // Judged by the length as written, so "0024" stays the year 24 while "24" is given
                // a century.
                twoDigitYear = pieces[k].size() <= 2;
            }
        }
    } else {
        // Day and month only, in the pattern's order without the year.
        QString dm = order;
        // "YMD" becomes "MD", so the first number is the month; "DMY" becomes "DM", so it is the
        // day.
        dm.remove(QLatin1Char('Y'));
        day = dm[0] == QLatin1Char('D') ? nums[0] : nums[1];
        month = dm[0] == QLatin1Char('D') ? nums[1] : nums[0];
    }
    // 00 to 49 become 2000 to 2049, and 50 to 99 become 1950 to 1999. A default year never gets
    // here, because the flag is set only for a written year.
    if (twoDigitYear)
        year += year < 50 ? 2000 : 1900;
    // QDate knows the month lengths, so 29 February is refused when the year, written or default,
    // is not a leap year.
    const QDate date(year, month, day);
    if (!InRange(date))
        return std::nullopt;
    qint64 ms = 0;
    if (!timePart.isEmpty()) {
        QString t = timePart;
        int addHours = 0;
        bool twelve = false;
        for (const QString& marker : {locale.TimeAMString, locale.TimePMString}) {
            // An empty marker has to be passed over, since every text ends with the empty string.
            if (!marker.isEmpty() && t.endsWith(marker, Qt::CaseInsensitive)) {
                twelve = true;
                addHours = marker == locale.TimePMString ? 12 : 0;
                t.chop(marker.size());
                t = t.trimmed();
                break;
            }
        }
        const QStringList tp = t.split(locale.TimeSeparator);
        // Hours and minutes are required, seconds are optional and stay 0.
        if (tp.size() < 2 || tp.size() > 3)
            return std::nullopt;
        int parts[3] = {0, 0, 0};
        for (qsizetype k = 0; k < tp.size(); ++k) {
            bool ok = false;
            parts[k] = tp[k].toInt(&ok);
            if (!ok || parts[k] < 0)
                return std::nullopt;
        }
        if (twelve) {
            if (parts[0] < 1 || parts[0] > 12)
                return std::nullopt;
            // The remainder turns 12 into 0 first: 12 AM becomes 0, 12 PM becomes 12, and 1 PM
            // becomes 13.
            parts[0] = parts[0] % 12 + addHours;
        }
        if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
            return std::nullopt;
        ms = (parts[0] * 3600 + parts[1] * 60 + parts[2]) * qint64(1000);
    }
    return FromMoment({date, ms});
}

QString FormatMacroDateTime(const QString& args, const QString& defaultFormat, TDateTime base,
                            const TMacroLocale& locale)
{
    // Most keywords begin with a blank so that they match only at the start of a word; the added
    // blank lets an option at the very beginning match as well.
    QString text = args;
    if (!text.startsWith(QLatin1Char(' ')))
        text.prepend(QLatin1Char(' '));
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral(" -f"), QStringLiteral(" -s"), QStringLiteral(" -d"), QStringLiteral(" -w"),
                     QStringLiteral(" -r"), QStringLiteral("-rp"), QStringLiteral("-value")};
    const TOptionScanResult opt = ScanOptions(text, rules);
    // These indexes follow the order of rules.Keywords above; both lists must be changed together.
    enum { kF, kS, kD, kW, kR, kRp, kValue };

    QString format = opt.Found[kF] ? opt.Values[kF] : QString();
    qint64 shift[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (opt.Found[kS])
        ReadShiftText(opt.Values[kS], shift);
    // Of -d and -w, and of -r and -rp, the one further left wins.
    enum class Output { Text, DayOfYear, Week } output = Output::Text;
    if (opt.Found[kD] && (!opt.Found[kW] || opt.Position[kD] < opt.Position[kW]))
        output = Output::DayOfYear;
    else if (opt.Found[kW])
        output = Output::Week;
    int roundStep = 0;
    bool roundUp = false;
    const bool useR = opt.Found[kR] && (!opt.Found[kRp] || opt.Position[kR] < opt.Position[kRp]);
    if (useR || opt.Found[kRp]) {
        roundUp = !useR;
        int v = 0;
        // A step that does not read becomes 0, which turns rounding off.
        roundStep = TextToInt(opt.Values[useR ? kR : kRp], v) ? v : 0;
    }
    // Done before the shifts, so they apply to the given moment. A value that cannot be read
    // leaves the base as it was; one without a year takes the year of the base.
    if (opt.Found[kValue]) {
        if (const auto v = ParseLocaleDateTime(opt.Values[kValue], locale, ToMoment(base).Date.year()))
            base = *v;
    }
    // The default steps in only when -f is absent; an -f with no text stays empty.
    if (format.isEmpty() && !opt.Found[kF])
        format = defaultFormat;

    TMoment m = ToMoment(base);
    const TMoment original = m;
    bool ok = InRange(m.Date);
    // Days come before months, and the order shows in the result: 30 January with one day and one
    // month goes to 31 January and then to the last day of February, because addMonths shortens to
    // the month's end.
    if (ok && shift[0])
        ok = AddMs(m, shift[0] * kMsPerDay);
    if (ok && shift[1]) {
        m = ToMoment(ShiftWorkdays(static_cast<int>(shift[1]), false, FromMoment(m)));
    }
    if (ok && shift[2]) {
        m = ToMoment(ShiftWorkdays(static_cast<int>(shift[2]), true, FromMoment(m)));
    }
    for (int unit : {3, 4}) {
        if (ok && shift[unit]) {
            // The years are clamped before the multiplication by 12 so that the product fits an
            // int. A clamped value still lies far outside the calendar and is refused by InRange.
            const QDate d = m.Date.addMonths(static_cast<int>(unit == 3 ? shift[3] : std::clamp<qint64>(shift[4], -200'000, 200'000) * 12));
            ok = InRange(d);
            if (ok)
                m.Date = d;
        }
    }
    // Hours, minutes and seconds come last and may carry the date across midnight.
    if (ok && shift[5])
        ok = AddMs(m, shift[5] * 3'600'000);
    if (ok && shift[6])
        ok = AddMs(m, shift[6] * 60'000);
    if (ok && shift[7])
        ok = AddMs(m, shift[7] * 1000);
    if (!ok)
        m = original; // a shift beyond the calendar leaves the moment as it was

    // Rounds the already shifted moment, by the minute within its hour.
    if (roundStep > 0) {
        const qint64 minute = m.Ms / 60'000 % 60;
        // The number of steps needed to reach or pass the minute: minute 50 with step 15 gives (50
        // + 14) / 15 = 4, so the candidates are 45 and 60.
        const qint64 d = (minute + roundStep - 1) / roundStep;
        qint64 newMinute;
        if (roundUp)
            newMinute = d * roundStep;
        else
            newMinute = std::llabs(minute - (d - 1) * roundStep) < std::llabs(d * roundStep - minute)
                ? (d - 1) * roundStep
                : d * roundStep;
        const qint64 hourStart = m.Ms - m.Ms % 3'600'000;
        const qint64 msPart = m.Ms % 1000;
        TMoment r = m;
        r.Ms = hourStart + msPart;
        // A multiple of 60 or more means the start of the next hour, not a minute count to carry:
        // minute 55 with step 25 yields 75, yet the result is minute 0. From 23:50 this also moves
        // to the next day.
        if (newMinute >= 60)
            ok = AddMs(r, 3'600'000);
        else
            r.Ms += newMinute * 60'000;
        if (ok)
            m = r;
    }

    // A day or week number replaces the formatted text, so -f has no effect beside -d or -w.
    switch (output) {
    case Output::DayOfYear:
        return QString::number(m.Date.dayOfYear());
    case Output::Week:
        // Qt numbers weeks by ISO 8601, so early January can belong to the last week of the old
        // year: 1 January 2021 gives 53.
        return QString::number(m.Date.weekNumber());
    case Output::Text:
        break;
    }
    QString out;
    AppendPattern(out, format, m, locale, 0);
    return out;
}

// The three handlers differ only in the default format; "c" stands for the short date followed by
// the long time.
bool MacroDateTime(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(FormatMacroDateTime(args, QStringLiteral("c"), engine.Now(), engine.Locale()));
    return true;
}

bool MacroDate(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(FormatMacroDateTime(args, engine.Locale().ShortDateFormat, engine.Now(), engine.Locale()));
    return true;
}

bool MacroTime(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(FormatMacroDateTime(args, engine.Locale().LongTimeFormat, engine.Now(), engine.Locale()));
    return true;
}

} // namespace vdkmacro
