/*
 * Translates snippet text between TextExpander's percent placeholders and the program's "{#...}"
 * macros, and dates between ISO text and TDateTime. Towards macros, times with AM/PM are gathered
 * first, then placeholders with a parameter, then the fixed ones and last the single date codes.
 * The way back replaces the macros that match a table entry exactly and then takes the remaining
 * ones apart. Both directions share the tables, so a change of an entry or of the order affects
 * reading and writing alike.
 */
#include "storage/TextExpanderText.h"

#include <QUuid>

#include <array>
#include <optional>

namespace vdkte {

namespace {

struct TDateCode {
    const char* TextExpander;
    const char* Format;
};

// Applied in this order both ways: a later code that contains an earlier one
// is shadowed by it, as files written this way expect.
constexpr std::array<TDateCode, 22> DateCodes = {{
    {"%Y", "yyyy"}, {"%y", "yy"}, {"%B", "mmmm"}, {"%b", "mmm"}, {"%m", "mm"}, {"%1m", "m"},
    {"%A, %m/%d/%Y", "ddddd"}, {"%A", "dddd"}, {"%a", "ddd"}, {"%d", "dd"}, {"%e", "d"}, {"%H", "hh"},
    {"%1H", "h"}, {"%I", "hh am/pm"}, {"%1I", "h am/pm"}, {"%M", "nn"}, {"%1M", "n"}, {"%S", "ss"},
    {"%1S", "s"}, {"%H:%M", "t"}, {"%H:%M:%S", "tt"}, {"%m/%d/%Y %H:%M:%S", "c"},
}};

struct TFixed {
    const char* TextExpander;
    const char* Macro;
};
constexpr std::array<TFixed, 4> Fixed = {{
    {"%|", "{#cursor}"}, {"%clipboard", "{#insertclipboard}"}, {"%H:%M", "{#time}"}, {"%m/%d/%Y", "{#date}"},
}};

QString L(const char* text)
{
    return QString::fromLatin1(text);
}

// Ignores case, unlike ClockCodeAt.
bool startsAt(const QString& text, qsizetype pos, const char* prefix)
{
    return QStringView(text).mid(pos).startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// "enter" and "return" both become {#ENTER}, so a "%key:return%" is saved as "%key:enter%". A name
// not listed here is returned as bare text.
QString keyMacro(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("enter") || lower == QLatin1String("return"))
        return QStringLiteral("{#ENTER}");
    if (lower == QLatin1String("tab"))
        return QStringLiteral("{#TAB}");
    if (lower == QLatin1String("esc"))
        return QStringLiteral("{#ESC}");
    return name;
}

// A date format of the macro language as TextExpander codes, left to right.
QString formatToCodes(const QString& format)
{
    // At each position the first matching table entry wins, so the longer of two formats with the
    // same start has to stand earlier, as "yyyy" does before "yy". Example: "dd.mm.yyyy" becomes
    // "%d.%m.%Y", the dots being copied.
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        bool matched = false;
        for (const TDateCode& code : DateCodes) {
            if (startsAt(format, i, code.Format)) {
                out += L(code.TextExpander);
                i += qsizetype(qstrlen(code.Format));
                matched = true;
                break;
            }
        }
        if (!matched)
            out += format[i++];
    }
    return out;
}

// The codes of a 12-hour time and what each is in a date format with "AM/PM".
struct TClockCode {
    const char* TextExpander;
    const char* Format;
};
constexpr std::array<TClockCode, 7> ClockCodes = {{
    {"%1I", "h"}, {"%I", "hh"}, {"%1M", "n"}, {"%M", "nn"}, {"%1S", "s"}, {"%S", "ss"}, {"%p", "AM/PM"},
}};

// Case matters here: "%M" is the minute and "%m" the month.
const TClockCode* ClockCodeAt(const QString& text, qsizetype pos)
{
    for (const TClockCode& code : ClockCodes)
        if (QStringView(text).mid(pos).startsWith(QLatin1String(code.TextExpander)))
            return &code;
    return nullptr;
}

// A time with its AM/PM ("%I:%M %p") is one format: "AM/PM" in it makes the
// hours count to twelve, where a macro per code would give "9 PM:00 %p".
QString TwelveHourTimes(QString text)
{
    // Example: "%I:%M %p" is one run and becomes "{#datetime -f hh:nn AM/PM}".
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        if (!ClockCodeAt(text, pos))
            continue;
        // The run: codes, each pair joined by at most one ":", "." or blank.
        qsizetype end = pos;
        QString format;
        bool meridiem = false;
        for (;;) {
            const TClockCode* code = ClockCodeAt(text, end);
            if (!code)
                break;
            meridiem = meridiem || qstrcmp(code->TextExpander, "%p") == 0;
            format += QLatin1String(code->Format);
            end += qsizetype(qstrlen(code->TextExpander));
            // A separator joins the run only when another code follows it; the blank after the
            // last code stays ordinary text.
            if (end + 1 < text.size() && QStringLiteral(":. ").contains(text.at(end)) && ClockCodeAt(text, end + 1)) {
                format += text.at(end);
                ++end;
            }
        }
        // A run without "%p" is left to the single codes later on. Stepping to its last character
        // keeps the loop from starting again in the middle of it.
        if (!meridiem) {
            pos = end - 1;
            continue;
        }
        const QString macro = QStringLiteral("{#datetime -f ") + format + QLatin1Char('}');
        text.replace(pos, end - pos, macro);
        // Goes on behind the inserted macro.
        pos += macro.size() - 1;
    }
    return text;
}

// The reverse for a format with "AM/PM" of more than the hour alone.
std::optional<QString> TwelveHourCodes(const QString& format)
{
    // The two formats of an hour alone have their own entries in DateCodes and are left to them.
    if (!format.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive) || format.compare(QLatin1String("hh am/pm"), Qt::CaseInsensitive) == 0
        || format.compare(QLatin1String("h am/pm"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const TClockCode* found = nullptr;
        // The longest match is taken, since "h" stands before "hh" in the table: "hh:nn AM/PM"
        // becomes "%I:%M %p", not "%1I%1I" for the hour.
        for (const TClockCode& code : ClockCodes)
            if (QStringView(format).mid(i).startsWith(QLatin1String(code.Format), Qt::CaseInsensitive)
                && (!found || qstrlen(code.Format) > qstrlen(found->Format)))
                found = &code;
        if (found) {
            out += QLatin1String(found->TextExpander);
            i += qsizetype(qstrlen(found->Format));
        } else {
            out += format.at(i++);
        }
    }
    return out;
}

} // namespace

QString TextExpanderToMacros(const QString& input)
{
    QString text = input;
    // Everything is brought to a single line feed first; otherwise an existing CR LF would end up
    // with two CRs.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Has to come before the table replacements, which would turn the codes of such a time into
    // separate macros.
    text = TwelveHourTimes(text);

    // Runs from the end to the start, so a replacement changes only text at or behind pos and the
    // positions still to come stay valid.
    for (qsizetype pos = text.size() - 1; pos >= 0; --pos) {
        if (text[pos] != QLatin1Char('%'))
            continue;
        const qsizetype close = text.indexOf(QLatin1Char('%'), pos + 1);
        // Gives the text between a prefix of that length and the closing percent sign; it is used
        // only where close was found.
        auto between = [&](int prefixLength) { return text.mid(pos + prefixLength, close - pos - prefixLength); };
        if (startsAt(text, pos, "%key:") && close > 0) {
            text.replace(pos, close - pos + 1, keyMacro(between(5)));
        } else if (startsAt(text, pos, "%snippet:") && close > 0) {
            text.replace(pos, close - pos + 1, QStringLiteral("{#insert ") + between(9) + QLatin1Char('}'));
        } else if (startsAt(text, pos, "%@")) {
            qsizetype end = pos + 2;
            while (end < text.size() && text[end] != QLatin1Char(' ') && text[end] != QLatin1Char('\n')
                   && text[end] != QLatin1Char('\r'))
                ++end;
            if (end < text.size()) {
                QString shift = text.mid(pos + 2, end - pos - 2);
                // The shift writes n where TextExpander has m; a capital M stays. Example:
                // "%@+30m" followed by a blank becomes "{#datetime -f c -s +30n}".
                shift.replace(QLatin1Char('m'), QLatin1Char('n'));
                text.replace(pos, end - pos, QStringLiteral("{#datetime -f c -s ") + shift + QLatin1Char('}'));
            }
        } else if (startsAt(text, pos, "%fill:") && close > 0) {
            text.replace(pos, close - pos + 1, QStringLiteral("{#input -def ") + between(6) + QLatin1Char('}'));
        }
    }
    // The fixed codes go before the date codes, which would break them up: "%H:%M:%S" becomes
    // "{#time}:{#datetime -f ss}", because "%H:%M" is already taken when "%S" has its turn.
    for (const TFixed& f : Fixed)
        text.replace(L(f.TextExpander), L(f.Macro));
    for (const TDateCode& code : DateCodes)
        text.replace(L(code.TextExpander), QStringLiteral("{#datetime -f ") + L(code.Format) + QLatin1Char('}'));
    return text;
}

QString MacrosToTextExpander(const QString& input)
{
    QString text = input;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Whole macros from the tables go first, so the loop below sees only those with other
    // parameters.
    for (const TFixed& f : Fixed)
        text.replace(L(f.Macro), L(f.TextExpander), Qt::CaseInsensitive);
    for (const TDateCode& code : DateCodes)
        text.replace(QStringLiteral("{#datetime -f ") + L(code.Format) + QLatin1Char('}'), L(code.TextExpander),
                     Qt::CaseInsensitive);

    // Backwards again, which also converts an inner macro before the one around it; its closing
    // brace is then gone when the outer one looks for its own.
    for (qsizetype pos = text.size() - 1; pos >= 0; --pos) {
        if (!startsAt(text, pos, "{#"))
            continue;
        const qsizetype close = text.indexOf(QLatin1Char('}'), pos);
        if (close < 0)
            continue;
        const QString macro = text.mid(pos, close - pos + 1);
        // A macro that no branch recognizes is put back as it is and so survives saving.
        QString replacement = macro;
        if (startsAt(text, pos, "{#input ")) {
            const qsizetype def = macro.indexOf(QLatin1String("-def"), 0, Qt::CaseInsensitive);
            if (def >= 0) {
                // Skips "-def " and takes the text up to a blank, a line break or the closing
                // brace: "{#input -def name}" becomes "%fill:name%".
                qsizetype end = def + 5;
                while (end < macro.size() && !QStringLiteral(" \n\r}").contains(macro[end]))
                    ++end;
                replacement = QStringLiteral("%fill:") + macro.mid(def + 5, end - def - 5) + QLatin1Char('%');
            }
        } else if (startsAt(text, pos, "{#datetime ")) {
            const qsizetype shift = macro.indexOf(QLatin1String("-s "), 0, Qt::CaseInsensitive);
            const qsizetype format = macro.indexOf(QLatin1String("-f "), 0, Qt::CaseInsensitive);
            // A shift decides over a format, because "%@" carries no format. Everything behind "-s
            // " up to the brace belongs to it, and a missing sign becomes a plus: "{#datetime -f c
            // -s 30n}" gives "%@+30m".
            if (shift >= 0) {
                QString s = macro.mid(shift + 3, macro.size() - 1 - shift - 3);
                if (!s.startsWith(QLatin1Char('-')) && !s.startsWith(QLatin1Char('+')))
                    s.prepend(QLatin1Char('+'));
                s.replace(QLatin1Char('n'), QLatin1Char('m'));
                replacement = QStringLiteral("%@") + s;
            } else if (format >= 0) {
                const QString given = macro.mid(format + 3, macro.size() - 1 - format - 3);
                // Formats with AM/PM are tried first, since formatToCodes would read their "hh" as
                // "%H".
                replacement = TwelveHourCodes(given).value_or(formatToCodes(given));
            }
        } else if (startsAt(text, pos, "{#insert ")) {
            replacement = QStringLiteral("%snippet:") + macro.mid(9, macro.size() - 10) + QLatin1Char('%');
        } else {
            // Without "{#" and the brace only the key's name is left: "{#Tab}" becomes
            // "%key:tab%".
            const QString inner = macro.mid(2, macro.size() - 3);
            const QString upper = inner.toUpper();
            if (upper == QLatin1String("ENTER") || upper == QLatin1String("TAB") || upper == QLatin1String("ESC"))
                replacement = QStringLiteral("%key:") + inner.toLower() + QLatin1Char('%');
        }
        text.replace(pos, macro.size(), replacement);
    }
    return text;
}

// "2024-03-05T10:20:30Z" is read as "2024-03-05 10:20:30": the T becomes a blank and the Z is cut
// off as text, as DateTimeToISODate writes both back as literals. Text that gives no valid date,
// an empty one included, yields the current time.
TDateTime ISODateToDateTime(const QString& input)
{
    QString text = input.trimmed();
    if (const qsizetype t = text.indexOf(QLatin1Char('T')); t >= 0)
        text[t] = QLatin1Char(' ');
    if (const qsizetype z = text.indexOf(QLatin1Char('Z')); z >= 0)
        text.remove(z, 1);
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return vdk::NowLocal();
    return vdk::DateTimeToTDateTime(dt);
}

QString DateTimeToISODate(TDateTime value)
{
    return vdk::TDateTimeToDateTime(value).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString NewUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace vdkte
