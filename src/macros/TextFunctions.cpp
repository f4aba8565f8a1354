/*
 * Implements text commands of a macro engine: each takes its arguments as one string, computes a
 * string and hands it to the engine with SetResult. Commands with options first split that string,
 * either through ScanOptions or, for the position and condition commands, by looking for the
 * markers themselves. Positions are 1-based in what users write and read, and 0 stands for not
 * found, so conversions to Qt's 0-based indexes recur throughout. A return value of true means the
 * command ran, even with an empty result; false is returned for a condition that lacks a part and
 * for an empty or invalid pattern.
 */
#include "macros/TextFunctions.h"

#include "core/RegEx.h"
#include "core/TextHelpers.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/OptionScan.h"

#include <climits>
#include <exception>

namespace vdkmacro {

QString CopyText(const QString& text, qint64 start, qint64 count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || start > text.size())
        return {};
    // Clamping start leaves count as it was, so start -2 with count 3 still gives the first three
    // characters. For "hello" with start 2 and count 9, available is 5 - 1 = 4 and the result is
    // "ello".
    const qint64 available = text.size() - (start - 1);
    return text.mid(start - 1, static_cast<qsizetype>(std::min(count, available)));
}

// Only word-initial letters change; the rest keep their case. An apostrophe or digit is a
// non-letter and so begins a new word: "don't" becomes "Don'T" with upper set.
QString CaseWords(const QString& text, bool upper)
{
    QString out = text;
    bool previousLetter = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const bool letter = c.isLetter();
        if (letter && !previousLetter)
            out[i] = upper ? c.toUpper() : c.toLower();
        previousLetter = letter;
    }
    return out;
}

QString GetRegExMatchText(const TRegEx& reg, const QString& subject)
{
    // One match gives the same text as re-matching ever shorter tails, without the
    // quadratic cost and with look-behind seeing the whole subject.
    const TRegExMatch m = reg.Match(subject);
    return m.HasMatch() ? m.Captured(0) : QString();
}

int GetRegExMatchPos(const TRegEx& reg, const QString& subject)
{
    const TRegExMatch m = reg.Match(subject);
    // The + 1 keeps a match at the very start (1) apart from no match (0).
    return m.HasMatch() ? static_cast<int>(m.Start(0)) + 1 : 0;
}

namespace {

QString FirstMapped(const QString& text, bool upper)
{
    if (text.isEmpty())
        return text;
    // A first character outside the basic plane occupies two code units, and both must be mapped
    // together. Mapping a string rather than a single QChar also lets the head grow, as when "ß"
    // becomes "SS".
    const qsizetype n = (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) ? 2 : 1;
    const QString head = text.left(n);
    return (upper ? head.toUpper() : head.toLower()) + text.mid(n);
}

// The parsed int is widened to 64 bits, so the subtractions in MacroSubstr cannot overflow.
qint64 IntOr(const QString& value, qint64 fallback)
{
    int v = 0;
    return TextToInt(value, v) ? v : fallback;
}

} // namespace

bool MacroLength(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(QString::number(args.size()));
    return true;
}

bool MacroSubstr(TMacroEngine& engine, const QString& args)
{
    qint64 start = 1;
    qint64 count = INT_MAX;
    TOptionScanRules rules;
    // The position in this list is the index k that the switch below receives, so both must change
    // together.
    rules.Keywords = {QStringLiteral("-from"), QStringLiteral("-count"), QStringLiteral("-tod"), QStringLiteral("-to")};
    rules.CutBeforeKeyword = true;
    // "-to" and "-tod" count from the start known when they are read; the scan reads the
    // rightmost option first.
    rules.OnMatch = [&](qsizetype k, const QString& value) {
        switch (k) {
        case 0: start = IntOr(value, 1); break;
        case 1: count = IntOr(value, INT_MAX); break;
        // An unreadable end falls back to start, which makes the count -1 here and 0 for "-to";
        // CopyText turns both into an empty result. With "-from 2 -to 5" the end is read while
        // start is still 1, giving 4 characters from position 2; with "-to 5 -from 2" start is
        // already 2, giving 3.
        case 2: count = IntOr(value, start) - start - 1; break;
        default: count = IntOr(value, start) - start; break;
        }
    };
    const TOptionScanResult r = ScanOptions(args, rules);
    engine.SetResult(CopyText(r.MainText, start, count));
    return true;
}

bool MacroDecStr(TMacroEngine& engine, const QString& args)
{
    // For empty input the length would be -1, so it is held at 0.
    engine.SetResult(args.left(std::max<qsizetype>(0, args.size() - 1)));
    return true;
}

bool MacroLastChars(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-count")};
    const TOptionScanResult r = ScanOptions(args, rules);
    QString text = r.MainText;
    qint64 count = 1;
    if (r.Found[0]) {
        // An unreadable count becomes INT_MAX and thus selects the whole text, whereas leaving the
        // option out selects one character.
        count = IntOr(r.Values[0], INT_MAX);
        text.chop(1); // the blank that separated the option
    }
    if (count <= 0) {
        engine.SetResult(QString());
        return true;
    }
    engine.SetResult(count >= text.size() ? text : text.right(static_cast<qsizetype>(count)));
    return true;
}

bool MacroTrim(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(TrimControl(args));
    return true;
}

bool MacroTrimLeft(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(TrimControlLeft(args));
    return true;
}

bool MacroTrimRight(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(TrimControlRight(args));
    return true;
}

bool MacroReplace(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    // The leading blank is part of each keyword, so the separator does not end up in the text
    // before it. Trimming is off because blanks inside the old and new text matter to the
    // replacement.
    rules.Keywords = {QStringLiteral(" -oldtext"), QStringLiteral(" -newtext")};
    rules.Trim = TOptionTrim::None;
    const TOptionScanResult r = ScanOptions(args, rules);
    QString text = r.MainText;
    // Replacing an empty string would make Qt insert the new text between all characters, so an
    // empty old text leaves the input as it is. An empty new text deletes the matches.
    if (!r.Values[0].isEmpty())
        text.replace(r.Values[0], r.Values[1], Qt::CaseSensitive);
    engine.SetResult(text);
    return true;
}

bool MacroPos(TMacroEngine& engine, const QString& args)
{
    static const QString kKey = QStringLiteral("-substr ");
    // Searching from the end makes the last marker count, so the text itself may contain "-substr
    // ". The limit of 3 leaves room for at least one character of text and the separator. In
    // "banana -substr an" the marker is at p = 8, the text is left(6), the search is "an" and the
    // result is 2.
    for (qsizetype p = args.size(); p >= 3; --p) {
        if (QStringView(args).mid(p - 1, kKey.size()) != kKey)
            continue;
        const QString search = args.mid(p - 1 + kKey.size());
        const QString text = args.left(p - 2);
        // An empty search ends the loop with result 0 instead of trying a marker further left.
        if (search.isEmpty())
            break;
        engine.SetResult(QString::number(text.indexOf(search, 0, Qt::CaseSensitive) + 1));
        return true;
    }
    engine.SetResult(QStringLiteral("0"));
    return true;
}

bool MacroLowerCase(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(args.toLower());
    return true;
}

bool MacroUpperCase(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(args.toUpper());
    return true;
}

bool MacroLowerCaseFirst(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(FirstMapped(args, false));
    return true;
}

bool MacroUpperCaseFirst(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(FirstMapped(args, true));
    return true;
}

bool MacroLowerCaseWord(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(CaseWords(args, false));
    return true;
}

bool MacroUpperCaseWord(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(CaseWords(args, true));
    return true;
}

bool MacroOutputAll(TMacroEngine& engine, const QString& args)
{
    engine.SetResult(args);
    return true;
}

namespace {

// The part in front of a marker found at 1-based `pos`: up to two characters before it.
QString InFront(const QString& text, int pos)
{
    // A marker at position 1 would give left(-1), which Qt answers with the entire string; the
    // lower bound of 0 yields an empty part instead.
    return text.left(std::max(0, pos - 2));
}

// What follows a marker at 1-based `pos` and the one separating character behind it.
QString Behind(const QString& text, int pos, qsizetype markerLength)
{
    return text.mid(pos - 1 + markerLength + 1);
}

bool SameValue(const QString& a, const QString& b)
{
    // Identical text is settled without parsing. Otherwise the numeric values decide, so 2 equals
    // 2.0, and an operand that throws while being parsed makes the two unequal.
    if (a == b)
        return true;
    try {
        return vdk::StrToFloatAnySep(a) == vdk::StrToFloatAnySep(b);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Consumes the arguments from left to right, with t holding what is still unread. "-if 5 < 7 -then
// yes -else no" gives left "5", right "7", then "yes" and else "no", and the result is "yes".
// Operators and markers need one separating character on both sides, because InFront and Behind
// drop it.
bool MacroCond(TMacroEngine& engine, const QString& args)
{
    QString t = args;
    const int ifAt = vdk::PosText(QStringLiteral("-if"), t);
    if (ifAt == 0)
        return false;
    t = Behind(t, ifAt, 3);
    // The two-character operators come first because "<", ">" and "=" also occur inside them.
    static const char16_t* const kOperators[] = {u"<=", u">=", u"!=", u"<", u">", u"="};
    QString op;
    QString left;
    for (const char16_t* candidate : kOperators) {
        const QString o = QString::fromUtf16(candidate);
        const int at = vdk::PosText(o, t);
        if (at > 0) {
            op = o;
            left = InFront(t, at);
            t = Behind(t, at, o.size());
            break;
        }
    }
    if (op.isEmpty())
        return false;
    const int thenAt = vdk::PosText(QStringLiteral("-then"), t);
    if (thenAt == 0)
        return false;
    const QString right = InFront(t, thenAt);
    t = Behind(t, thenAt, 5);
    QString thenText = t;
    QString elseText;
    const int elseAt = vdk::PosText(QStringLiteral("-else"), t);
    if (elseAt > 0) {
        thenText = InFront(t, elseAt);
        elseText = Behind(t, elseAt, 5);
    }
    bool holds = false;
    if (op == u"=" || op == u"!=") {
        holds = SameValue(left, right) == (op == u"=");
    } else {
        // Ordering works on numbers only; text is not compared alphabetically.
        const double a = vdk::StrToFloatAnySepOrZero(left);
        const double b = vdk::StrToFloatAnySepOrZero(right);
        if (op == u"<")
            holds = a < b;
        else if (op == u"<=")
            holds = a <= b;
        else if (op == u">")
            holds = a > b;
        else
            holds = a >= b;
    }
    // Without "-else" a condition that does not hold gives an empty result, and the command still
    // succeeds.
    engine.SetResult(holds ? thenText : elseText);
    return true;
}

namespace {

struct TRegexArgs {
    QString Expr, RepExpr, Text;
};

TRegexArgs ScanRegexArgs(const QString& args, bool withReplacement)
{
    TOptionScanRules rules;
    rules.Keywords = withReplacement
        ? QStringList{QStringLiteral("-expr"), QStringLiteral(" -repexpr"), QStringLiteral(" -text")}
        : QStringList{QStringLiteral("-expr"), QStringLiteral(" -text")};
    rules.Trim = TOptionTrim::None;
    const TOptionScanResult r = ScanOptions(args, rules);
    TRegexArgs a;
    // Values follow the order of the keywords, so the index of the text depends on whether
    // "-repexpr" is in the list.
    a.Expr = r.Values[0];
    if (withReplacement) {
        a.RepExpr = r.Values[1];
        a.Text = r.Values[2];
    } else {
        a.Text = r.Values[1];
    }
    return a;
}

// A pattern that does not compile fails the command quietly (nothing is inserted).
template <typename Work>
bool WithRegex(TMacroEngine& engine, const QString& expr, Work work)
{
    // An empty pattern leaves the engine's result untouched, unlike one that does not compile,
    // which clears it.
    if (expr.isEmpty())
        return false;
    // The work runs inside the try too, so a regular-expression error raised while matching or
    // replacing ends the same way as one from compiling.
    try {
        const TRegEx reg(expr, TRegEx::MultiLine);
        engine.SetResult(work(reg));
        return true;
    } catch (const EVdkRegExError&) {
        engine.SetResult(QString());
        return false;
    }
}

} // namespace

bool MacroRegexGet(TMacroEngine& engine, const QString& args)
{
    const TRegexArgs a = ScanRegexArgs(args, false);
    return WithRegex(engine, a.Expr, [&](const TRegEx& reg) { return GetRegExMatchText(reg, a.Text); });
}

bool MacroRegexPos(TMacroEngine& engine, const QString& args)
{
    const TRegexArgs a = ScanRegexArgs(args, false);
    // No match gives "0" and true, while a bad pattern gives an empty result and false.
    return WithRegex(engine, a.Expr,
                     [&](const TRegEx& reg) { return QString::number(GetRegExMatchPos(reg, a.Text)); });
}

bool MacroRegexRep(TMacroEngine& engine, const QString& args)
{
    const TRegexArgs a = ScanRegexArgs(args, true);
    return WithRegex(engine, a.Expr, [&](const TRegEx& reg) { return reg.Replace(a.Text, a.RepExpr, true); });
}

} // namespace vdkmacro
