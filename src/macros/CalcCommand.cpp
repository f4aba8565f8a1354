/*
 * Evaluates an arithmetic expression whose numbers may use either dot or comma as decimal mark,
 * and formats the value as the options ask. MacroCalc takes the locale's separators from the
 * engine and passes them to CalcExpression, which strips the options, infers the marks from the
 * number tokens, checks those tokens, removes the thousands marks and evaluates the rest.
 * FormatCalcNumber then writes the value with the output marks, which may differ from the input
 * marks.
 */
#include "macros/CalcCommand.h"

#include "core/Translator.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/MathExpression.h"
#include "macros/OptionScan.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>

namespace vdkmacro {

namespace {

constexpr QChar kDot = QLatin1Char('.');
constexpr QChar kComma = QLatin1Char(',');

QChar Other(QChar c)
{
    return c == kDot ? kComma : kDot;
}

// Number tokens: from the next digit, a run of digits, dots and commas.
QStringList NumberTokens(const QString& expr)
{
    QStringList tokens;
    for (qsizetype i = 0; i < expr.size();) {
        if (!expr[i].isNumber()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < expr.size() && (expr[j].isNumber() || expr[j] == kDot || expr[j] == kComma))
            ++j;
        tokens << expr.mid(i, j - i);
        i = j;
    }
    return tokens;
}

// Characters after the last `mark` up to the next `stop` or the end.
qsizetype CountAfterLast(const QString& token, QChar mark, QChar stop)
{
    const qsizetype at = token.lastIndexOf(mark);
    if (at < 0)
        return -1;
    // Stopping at the other mark measures just one group: in 1.234,5 the dot is followed by 3
    // characters, not 5.
    qsizetype end = token.indexOf(stop, at + 1);
    if (end < 0)
        end = token.size();
    return end - at - 1;
}

// Whether the token decides the decimal mark, and which.
bool DecideDecimalMark(const QString& token, QChar& decimal)
{
    // A leading 0 can't start a thousands group, so 0.125 settles on the dot although three digits
    // follow.
    if (token.size() > 1 && token[0] == QLatin1Char('0') && (token[1] == kDot || token[1] == kComma)) {
        decimal = token[1];
        return true;
    }
    const qsizetype dots = token.count(kDot);
    const qsizetype commas = token.count(kComma);
    bool decided = false;
    // A mark that occurs twice can only be the thousands mark: 1.234.567 makes the comma decimal.
    if (dots >= 2) {
        decimal = kComma;
        decided = true;
    } else if (commas >= 2) {
        decimal = kDot;
        decided = true;
    } else if (dots == 1 && commas == 1) {
        decimal = token.lastIndexOf(kDot) > token.lastIndexOf(kComma) ? kDot : kComma;
        decided = true;
    }
    // A lone mark with exactly 3 digits behind it is ambiguous: 1.234 stays undecided and decimal
    // is left unset, while 1.5 makes the dot decimal. In 1.234,567 both groups have 3 characters,
    // so the choice made above, the comma, stands.
    if (dots == 1 && CountAfterLast(token, kDot, kComma) != 3) {
        decimal = kDot;
        return true;
    }
    if (commas == 1 && CountAfterLast(token, kComma, kDot) != 3) {
        decimal = kComma;
        return true;
    }
    return decided;
}

// Rejects a thousands mark behind the decimal mark, and one with fewer than 3 characters after it:
// with the comma as thousands mark, 1,23 fails and 1,234.5 passes.
bool TokenIsValid(const QString& token, QChar decimal, QChar thousand)
{
    const qsizetype firstThousand = token.indexOf(thousand);
    const qsizetype firstDecimal = token.indexOf(decimal);
    if (firstThousand >= 0 && firstDecimal >= 0 && firstDecimal < firstThousand)
        return false;
    if (firstThousand >= 0 && token.size() - firstThousand - 1 < 3)
        return false;
    return true;
}

} // namespace

void TCalcSeparators::SetCalcDecimalSeparator(QChar ch)
{
    Decimal = ch;
    if (Thousand == ch && (ch == kDot || ch == kComma))
        Thousand = Other(ch);
}

void TCalcSeparators::SetCalcThousandSeparator(QChar ch)
{
    Thousand = ch;
    if (Decimal == ch && (ch == kDot || ch == kComma))
        Decimal = Other(ch);
}

QString FormatCalcNumber(int digits, int decimals, bool autoDecimals, bool thousands, double value,
                         const TCalcSeparators& sep)
{
    int dec = decimals < 0 ? 0 : decimals;
    if (autoDecimals && std::trunc(value) == value)
        dec = 0;
    QString s;
    // CalcExpression uses 999 for no fixed number of decimals; such values go to the general
    // format instead.
    if (dec > 998) {
        s = FormatGeneralNumber(value, sep.Decimal);
    } else {
        s = QString::asprintf("%.*f", dec, value);
        s.replace(kDot, sep.Decimal);
    }
    const bool negative = s.startsWith(QLatin1Char('-'));
    const qsizetype signLen = negative ? 1 : 0;
    if (thousands) {
        qsizetype intEnd = s.indexOf(sep.Decimal);
        if (intEnd < 0)
            intEnd = s.size();
        // Works from right to left so the positions still to come don't shift: 1234567 gets a mark
        // at 4, then at 1. The bound signLen keeps -123 from becoming -,123.
        for (qsizetype k = intEnd - 3; k > signLen; k -= 3)
            s.insert(k, sep.Thousand);
    }
    digits = std::min(digits, kMaxCalcDigits);
    if (digits > 0) {
        qsizetype count = s.indexOf(sep.Decimal);
        if (count <= 0)
            count = s.size();
        count -= signLen;
        // The zeros go behind the sign: "-005", not "00-5".
        if (count < digits)
            s.insert(signLen, QString(digits - count, QLatin1Char('0')));
    }
    return s;
}

bool CalcExpression(const QString& args, const TCalcSeparators& current, int localeDecimals,
                    const QString& errorText, QString& result)
{
    result.clear();
    if (args.isEmpty())
        return true;
    try {
        const QString text = args.toUpper();
        TOptionScanRules rules;
        // Found and Values are read by the position of the keyword in this list, 0 for -digits to
        // 4 for -auto, so the order must match the blocks below.
        rules.Keywords = {QStringLiteral(" -digits"), QStringLiteral(" -round"), QStringLiteral(" -decimalmark"),
                         QStringLiteral(" -thousands"), QStringLiteral(" -auto")};
        const TOptionScanResult opt = ScanOptions(text, rules);
        int digits = -1;
        int decimals = localeDecimals < 0 ? 999 : localeDecimals;
        bool autoDecimals = false, thousandsOn = false, decimalAuto = false, thousandAuto = false;
        TCalcSeparators out = current;
        TCalcSeparators in = current;
        if (opt.Found[0]) {
            int v = 0;
            digits = TextToInt(opt.Values[0], v) ? std::clamp(v, -1, kMaxCalcDigits) : -1;
        }
        if (opt.Found[1]) {
            int v = 0;
            if (opt.Values[1].compare(u"auto", Qt::CaseInsensitive) == 0) {
                autoDecimals = true;
                decimals = -1;
            } else if (TextToInt(opt.Values[1], v)) {
                decimals = v;
            }
        }
        if (opt.Found[2]) {
            if (opt.Values[2].compare(u"auto", Qt::CaseInsensitive) == 0)
                decimalAuto = true;
            else if (opt.Values[2].size() == 1)
                out.Decimal = opt.Values[2][0];
        }
        if (opt.Found[3]) {
            const QString& v = opt.Values[3];
            // A value other than none turns grouping on; a single character also becomes the mark,
            // while a longer one other than auto keeps the current mark.
            if (v.compare(u"none", Qt::CaseInsensitive) != 0)
                thousandsOn = true;
            if (v.compare(u"auto", Qt::CaseInsensitive) == 0)
                thousandAuto = true;
            else if (v.size() == 1)
                out.Thousand = v[0];
        }
        if (opt.Found[4]) {
            autoDecimals = decimalAuto = thousandAuto = thousandsOn = true;
        }

        QString expr = opt.MainText;
        const QStringList tokens = NumberTokens(expr);
        // The first token that decides settles the marks for the whole expression; if none does,
        // the current marks stay.
        for (const QString& token : tokens) {
            QChar decimal;
            if (DecideDecimalMark(token, decimal)) {
                in.Decimal = decimal;
                in.Thousand = Other(decimal);
                break;
            }
        }
        // With -round auto the longest fraction among the numbers counts: 1.25+3.5 gives 2. A
        // number without a decimal mark counts as 999, so 1.25*3 goes to the general format.
        if (decimals < 0 && !tokens.isEmpty()) {
            for (const QString& token : tokens) {
                const qsizetype at = token.indexOf(in.Decimal);
                int count = 999;
                if (at > 0) {
                    count = 0;
                    for (qsizetype k = at + 1; k < token.size() && token[k].isNumber(); ++k)
                        ++count;
                }
                decimals = std::max(decimals, count);
            }
        }
        TCalcSeparators work = current;
        work.SetCalcThousandSeparator(in.Thousand);
        work.SetCalcDecimalSeparator(in.Decimal);
        if (decimalAuto)
            out.Decimal = work.Decimal;
        if (thousandAuto)
            out.Thousand = work.Thousand;

        // Must precede the removal below, which would turn a malformed 1,23 into 123.
        for (const QString& token : tokens) {
            if (!TokenIsValid(token, work.Decimal, work.Thousand)) {
                result = errorText;
                return true;
            }
        }
        expr.remove(work.Thousand);
        // The argument was upper-cased; the evaluator knows "pi" and "e" in lower case only.
        double value = 0;
        QString evaluated;
        if (EvaluateExpression(expr.toLower(), evaluated, work.Decimal, &value) != erOk) {
            result = errorText;
            return true;
        }
        // The decimal mark is set last so that it wins a clash: with current marks dot and comma,
        // a requested decimal comma moves the thousands mark to the dot, and 1234.5 with grouping
        // and one decimal prints as 1.234,5.
        TCalcSeparators final = work;
        final.SetCalcThousandSeparator(out.Thousand);
        final.SetCalcDecimalSeparator(out.Decimal);
        result = FormatCalcNumber(digits, decimals, autoDecimals, thousandsOn, value, final);
        return true;
    } catch (const std::exception&) {
        result.clear();
        return false;
    }
}

bool MacroCalc(TMacroEngine& engine, const QString& args)
{
    TCalcSeparators current;
    current.Decimal = engine.Locale().DecimalSeparator;
    current.Thousand = engine.Locale().ThousandSeparator;
    QString result;
    const bool ok = CalcExpression(args, current, engine.Locale().FractionDigits,
                                   Translator().TranslateStr(1166), result);
    // The result is set even when the calculation fails; it is then empty.
    engine.SetResult(result);
    return ok;
}

} // namespace vdkmacro
