/*
 * Takes macro parameter text apart into options and puts typed text into a form the macro
 * expansion reads back unchanged. ReadDialogOptions consumes the text from its end, cutting off
 * each option it finds, so that what is left at the finish is the part before the first option.
 * Both directions share one escape mark, three backslashes in front of "{#" or "}", and both leave
 * nested macros whole.
 */
#include "macros/dialogs/MacroDialogRules.h"

#include "macros/MacroFunctions.h"
#include "macros/OptionScan.h"

#include <algorithm>
#include <cmath>

namespace vdkmacro {

namespace {

const QString kOpen = QStringLiteral("{#");
const QString kClose = QStringLiteral("}");
const QString kEscape = QStringLiteral("\\\\\\");

bool EscapedAt(const QString& text, qsizetype i)
{
    return i >= kEscape.size() && QStringView(text).mid(i - kEscape.size(), kEscape.size()) == kEscape;
}

} // namespace

const QStringList FormOptionKeywords = {
    QStringLiteral(" -text"),     QStringLiteral(" -def"),      QStringLiteral(" -vals"),   QStringLiteral(" -items"),
    QStringLiteral(" -width"),    QStringLiteral(" -height"),   QStringLiteral(" -required"),
    QStringLiteral(" -single"),   QStringLiteral(" -hidden"),   QStringLiteral(" -readonly"),
    QStringLiteral(" -maxchars"), QStringLiteral(" -hint"),     QStringLiteral(" -link")};

QString QuoteFormValue(const QString& value)
{
    // A value ending in a quote stays bare: one more quote behind it would make a pair, which the
    // reader takes as a literal quote and not as the closing one.
    if (value.isEmpty() || value.endsWith(QLatin1Char('\'')))
        return value;
    // Nested macros are carried out before the form reads its options: their words do not count.
    QString outside = value;
    // Works from the last "{#", the innermost, outwards: "{#a {#b} c}" first loses "{#b}", then
    // the rest.
    for (qsizetype open = outside.lastIndexOf(kOpen); open >= 0; open = outside.lastIndexOf(kOpen, open - 1)) {
        const qsizetype close = outside.indexOf(kClose, open);
        if (close >= 0)
            outside.remove(open, close - open + 1);
        // Going on from -1 would make lastIndexOf start at the end again.
        if (open == 0)
            break;
    }
    // The blank in front lets a value that begins with an option word match too.
    const QString padded = QLatin1Char(' ') + outside.toLower();
    bool protect = outside.contains(QLatin1Char('\''));
    for (const QString& keyword : FormOptionKeywords)
        protect = protect || padded.contains(keyword);
    return protect ? QLatin1Char('\'') + value + QLatin1Char('\'') : value;
}

TDialogOptionsRead ReadDialogOptions(const QString& source, const QList<TDialogOption>& options,
                                     bool skipInsideMacro, bool singleQuotes)
{
    qsizetype pendingQuote = -1;
    TDialogOptionsRead read;
    read.Values.resize(options.size());
    read.Found.fill(false, options.size());
    QString text = source;
    int depth = 0;
    // A cut shortens the text to i or i - 1 characters, so the next index is held to the new end.
    for (qsizetype i = text.size() - 1; i >= 0; i = std::min(i - 1, text.size() - 1)) {
        const QChar c = text.at(i);
        // Going backwards, "}" opens a nested macro. One that closes nothing would hide the
        // options in front of it, which is why EscapeMacroValue marks it.
        if (c == QLatin1Char('}') && !EscapedAt(text, i)) {
            ++depth;
            continue;
        }
        if (QStringView(text).mid(i, 2) == kOpen && !EscapedAt(text, i)) {
            if (depth > 0) {
                --depth;
                continue;
            }
        }
        if (depth > 0)
            continue;
        if (skipInsideMacro && IsInsideMacro(text, int(i + 1), kOpen, kClose))
            continue;
        if (singleQuotes && c == QLatin1Char('\'')) {
            if (pendingQuote < 0) {
                pendingQuote = i;
            } else if (i == pendingQuote - 1) {
                // Two quotes side by side stand for one literal quote, so one goes and no value is
                // pending.
                text.remove(pendingQuote, 1);
                pendingQuote = -1;
            }
            continue;
        }
        for (qsizetype k = 0; k < options.size(); ++k) {
            const QString& keyword = options[k].Keyword;
            // The first matching keyword of the list wins at a position, so a longer keyword must
            // precede one it begins with.
            if (keyword.isEmpty() || QStringView(text).mid(i, keyword.size()).toString().toLower() != keyword)
                continue;
            const qsizetype skip = keyword.endsWith(QLatin1Char(' ')) ? 0 : 1;
            if (pendingQuote >= 0) {
                // Inside a quoted value unless the quote opens right behind the keyword.
                const qsizetype opening = i + keyword.size() + skip;
                if (opening >= text.size() || text.at(opening) != QLatin1Char('\''))
                    continue;
                // The closing quote goes first, since removing the opening one would move it.
                text.remove(pendingQuote, 1);
                text.remove(opening, 1);
                pendingQuote = -1;
            }
            const QString value = text.mid(i + keyword.size() + skip);
            switch (options[k].Value) {
            case TOptionValue::Trimmed:
                read.Values[k] = TrimControl(value);
                text.truncate(i);
                break;
            case TOptionValue::Raw:
                read.Values[k] = value;
                // The separating blank goes with the option, unless the keyword carries its own.
                text.truncate(keyword.startsWith(QLatin1Char(' ')) ? i : std::max<qsizetype>(i - 1, 0));
                break;
            case TOptionValue::Flag:
                // A raw value in front must not keep the blank that separated the flag.
                text.truncate(i > 0 && text.at(i - 1) == QLatin1Char(' ') ? i - 1 : i);
                break;
            }
            read.Found[k] = true;
            break;
        }
    }
    read.Rest = text;
    return read;
}

int OptionNumber(const QString& value, int fallback)
{
    int number = 0;
    return TextToInt(value, number) ? number : fallback;
}

QString EscapeMacroValue(const QString& value)
{
    QList<qsizetype> open; // "{#" not closed yet
    QList<qsizetype> lone; // "}" that close nothing
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (EscapedAt(value, i))
            continue;
        if (QStringView(value).mid(i, 2) == kOpen) {
            open.append(i);
            ++i;
        } else if (value.at(i) == QLatin1Char('}')) {
            if (open.isEmpty())
                lone.append(i);
            else
                open.removeLast();
        }
    }
    QList<qsizetype> marks = open + lone;
    std::sort(marks.begin(), marks.end());
    QString out = value;
    // Inserting from the back keeps the earlier positions valid: "a} {#b" has marks 1 and 3 and
    // gets its backslashes at 3 first.
    for (qsizetype k = marks.size() - 1; k >= 0; --k)
        out.insert(marks[k], kEscape);
    return out;
}

QString UnescapeMacroValue(const QString& value)
{
    QString out = value;
    out.replace(kEscape + kClose, kClose);
    out.replace(kEscape + kOpen, kOpen);
    return out;
}

int RowGap(TStackRow::TRole role, double scale)
{
    const int px = role == TStackRow::Tip ? 18 : role == TStackRow::Label ? 6 : 12;
    // Halves round away from zero: a label at scale 1.25 gives 7.5, hence 8.
    return int(std::lround(px * scale));
}

} // namespace vdkmacro
