/*
 * Evaluates an arithmetic expression given as text and formats the result. Run checks the
 * parentheses, replaces the constants and lets Resolve work from the inside out: each
 * parenthesised part is computed by Flat and put back as a marker that refers to a stored value.
 * Flat then handles text without parentheses by splitting it into tokens and folding the list in
 * passes, functions first, then factorials, then the binary operators. Errors travel up as codes,
 * and the first one ends the evaluation. EvaluateExpression uses a fresh evaluator for each call,
 * so no values carry over.
 */
#include "macros/MathExpression.h"

#include <QByteArray>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace vdkmacro {

namespace {

// Values the evaluator computed stand in the text as a marker pair around their index,
// so that they are never re-read from text (an exponent form would split at its sign).
constexpr char16_t kValueOpen = 0xE001;
constexpr char16_t kValueClose = 0xE002;
// Bounds the recursion of Resolve, which goes one call deeper for each nested parenthesis.
constexpr int kMaxNesting = 200;

// Decides in Flat which neighbouring characters form one token. Function, Bracket and Value are
// set by Flat itself; the others come from ClassOf.
enum class TokClass { Function, Factorial, Number, Times, Plus, Minus, Divide, Power, Bracket, Value, Other };

// An operand either still is text, read by ReadNumber when an operator needs it, or a computed
// value with HasValue set and an empty Operator.
struct TExprNum {
    QString Operator;        // the token's text
    TokClass Class = TokClass::Other;
    bool HasValue = false;   // computed, Value holds it
    long double Value = 0;
};

// Other covers the point and the letters outside a to f. Flat appends such characters to the token
// before them, which is how the point of "1.5" stays inside its number.
TokClass ClassOf(QChar c)
{
    switch (c.unicode()) {
    case '!': return TokClass::Factorial;
    case '*': return TokClass::Times;
    case '+': return TokClass::Plus;
    case '-': return TokClass::Minus;
    case '/': return TokClass::Divide;
    case '^': return TokClass::Power;
    case '$':
    case ',': return TokClass::Number;
    default:
        if (c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return TokClass::Number;
        return TokClass::Other;
    }
}

// Holds the state of one evaluation: the decimal mark and the values that the markers in the text
// refer to.
class TEvaluator {
public:
    explicit TEvaluator(QChar sep) : fSep(sep) {}

    int Run(const QString& input, QString& result, double* out);

private:
    int Resolve(const QString& text, QString& flatOut, int depth);
    int Flat(const QString& text, TExprNum& first, bool& any);
    bool IsValid(const TExprNum& t) const;
    bool ReadNumber(const TExprNum& t, long double& v) const;
    QString MarkValue(long double v);

    QChar fSep;
    // Only appended to, through MarkValue, so an index written into the text stays valid until the
    // evaluation ends.
    std::vector<long double> fValues;
};

// A quick look at the first character: could this token be an operand? A lone sign fails, which is
// how "5*" followed by "-" is told from a number. ReadNumber still has to accept the full text.
bool TEvaluator::IsValid(const TExprNum& t) const
{
    if (t.HasValue)
        return true;
    if (t.Class == TokClass::Function)
        return false;
    const QString& s = t.Operator;
    if (s.isEmpty())
        return false;
    const QChar c = s[0];
    if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.'))
        return true;
    return (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('$')) && s.size() > 1;
}

// Accepts just the decimal mark given to the evaluator, and once only. With a comma as mark, "1,5"
// is read as 1.5, while "1.5" and "1,2,3" are refused.
bool TEvaluator::ReadNumber(const TExprNum& t, long double& v) const
{
    if (t.HasValue) {
        v = t.Value;
        return true;
    }
    // Sign, digits, the decimal mark and digits; nothing else.
    const QString& s = t.Operator;
    QByteArray plain;
    int digits = 0;
    bool seenSep = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            plain += char(c.unicode());
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += char(c.unicode());
            ++digits;
        } else if (c == fSep && !seenSep) {
            plain += '.';
            seenSep = true;
        } else {
            return false;
        }
    }
    // A sign or a decimal mark alone is no number.
    if (digits == 0)
        return false;
    v = std::strtold(plain.constData(), nullptr);
    // A digit string too long for the type reads as infinity and is refused here.
    return std::isfinite(v);
}

// The index is taken after the append, so the first value gets 0. The full long double stays in
// fValues and loses no digits by passing through text.
QString TEvaluator::MarkValue(long double v)
{
    fValues.push_back(v);
    return QChar(kValueOpen) + QString::number(fValues.size() - 1) + QChar(kValueClose);
}

int TEvaluator::Run(const QString& input, QString& result, double* out)
{
    result.clear();
    QString text = input;
    if (text.isEmpty())
        return erEmpty;
    if (text.endsWith(QLatin1Char('=')))
        text.chop(1);
    // Establishes what Resolve relies on: each opening parenthesis has its partner. Counting alone
    // would let ")(" pass, hence the test for a negative depth on the way.
    int depth = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('(')) {
            if (++depth > kMaxNesting)
                return erInvalid;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return erBrackets;
        }
    }
    if (depth != 0)
        return erBrackets;
    text.remove(QLatin1Char(' '));
    // A plain replacement is enough, as no function name contains "pi" or "e". Both values are
    // stored even when unused, so pi has index 0, e has 1, and computed parts start at 2.
    text.replace(QStringLiteral("pi"), MarkValue(std::numbers::pi_v<long double>));
    text.replace(QStringLiteral("e"), MarkValue(std::numbers::e_v<long double>));
    if (text.isEmpty())
        return erEmpty;
    text = text.toLower();
    QString flat;
    const int code = Resolve(text, flat, 0);
    if (code != erOk)
        return code;
    TExprNum first;
    bool any = false;
    const int flatCode = Flat(flat, first, any);
    if (flatCode != erOk)
        return flatCode;
    if (!any)
        return erInvalid; // nothing left to evaluate, such as "()"
    long double v = 0;
    // The value must also fit a double, since that is what callers get. 10^400 can be finite as a
    // long double and is still refused.
    if (!ReadNumber(first, v) || !std::isfinite(static_cast<double>(v)))
        return erInvalid;
    // A number no operation touched is returned as typed: "1.50" stays "1.50", while "1.50+0"
    // gives "1.5".
    result = first.HasValue ? FormatGeneralNumber(static_cast<double>(v), fSep) : first.Operator;
    if (out)
        *out = static_cast<double>(v);
    return erOk;
}

// Copies the text and replaces each outermost parenthesised part by its value, after resolving the
// part itself the same way. In "2*(3+4)" the inner text gives 7, stored at index 2, and the result
// is "2*" followed by the marker for 2.
int TEvaluator::Resolve(const QString& text, QString& flatOut, int depth)
{
    if (depth > kMaxNesting)
        return erInvalid;
    flatOut.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('(')) {
            flatOut += text[i];
            continue;
        }
        int level = 0;
        qsizetype close = i;
        // Finds the partner of this parenthesis by counting levels, so that inner pairs are passed
        // over.
        for (; close < text.size(); ++close) {
            if (text[close] == QLatin1Char('('))
                ++level;
            else if (text[close] == QLatin1Char(')') && --level == 0)
                break;
        }
        QString inner;
        const int code = Resolve(text.mid(i + 1, close - i - 1), inner, depth + 1);
        if (code != erOk)
            return code;
        TExprNum first;
        bool any = false;
        const int flatCode = Flat(inner, first, any);
        if (flatCode != erOk)
            return flatCode;
        // An empty pair leaves nothing behind: "2()" becomes "2".
        if (any) {
            long double v = 0;
            if (!ReadNumber(first, v))
                return erInvalid;
            flatOut += MarkValue(v);
        }
        i = close;
    }
    return erOk;
}

// Gives 1 for 0 and 1, where the loop does not run. The caller limits n to 20.
long double Factorial(long long n)
{
    long double r = 1;
    for (long long k = 2; k <= n; ++k)
        r *= static_cast<long double>(k);
    return r;
}

int TEvaluator::Flat(const QString& input, TExprNum& first, bool& any)
{
    any = false;
    QString t = input;
    static const std::pair<const char16_t*, const char16_t*> kNormal[] = {
        {u"+-", u"-"}, {u"-+", u"-"}, {u"--", u"+"}, {u"++", u"+"}, {u"[[", u"["},
        {u"]]", u"]"}, {u":", u"/"}, {u"**", u"^"}, {u"[]", u""},
    };
    // Repeats because one replacement can create the next pair: "5---2" becomes "5+-2" and then
    // "5-2". It ends because each rule shortens the text or removes a colon that no rule brings
    // back.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [from, to] : kNormal) {
            const QString f = QString::fromUtf16(from);
            if (t.contains(f)) {
                t.replace(f, QString::fromUtf16(to));
                changed = true;
            }
        }
    }
    if (t.isEmpty())
        return erOk;

    std::vector<TExprNum> list;
    static const char16_t* const kFunctions[] = {u"ln", u"cos", u"sin", u"ctg", u"tan", u"abs", u"sqrt"};
    bool inToken = false;
    // A leading sign becomes a subtraction from or an addition to 0, so the sign needs no case of
    // its own. It also binds weaker than a power: "-2^2" is 0-4 = -4.
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))
        list.push_back({QStringLiteral("0"), TokClass::Number, false, 0});
    for (qsizetype i = 0; i < t.size();) {
        bool isFunction = false;
        for (const char16_t* fn : kFunctions) {
            const QString name = QString::fromUtf16(fn);
            if (QStringView(t).mid(i).startsWith(name)) {
                list.push_back({name, TokClass::Function, false, 0});
                i += name.size();
                isFunction = true;
                break;
            }
        }
        if (isFunction) {
            inToken = false;
            continue;
        }
        const QChar c = t[i];
        if (c == QLatin1Char('[') || c == QChar(kValueOpen)) {
            const QChar closeCh = c == QLatin1Char('[') ? QLatin1Char(']') : QChar(kValueClose);
            qsizetype close = t.indexOf(closeCh, i + 1);
            if (close < 0)
                close = t.size();
            const QString inner = t.mid(i + 1, close - i - 1);
            if (c == QLatin1Char('[')) {
                list.push_back({inner, TokClass::Bracket, false, 0});
            } else {
                // The digits between the markers are an index into fValues, not a number of the
                // expression.
                const size_t index = inner.toULongLong();
                list.push_back({QString(), TokClass::Value, true, index < fValues.size() ? fValues[index] : 0});
            }
            i = close + 1;
            inToken = false;
            continue;
        }
        const TokClass cls = ClassOf(c);
        // A character joins the open token when it has the same class or is Other, so "12.5" is
        // one token. Repeated operators merge as well: "//" becomes a token no pass knows, and the
        // check at the end refuses it.
        if (inToken && !list.empty() && (cls == TokClass::Other || cls == list.back().Class)
            && list.back().Class != TokClass::Function && list.back().Class != TokClass::Bracket
            && list.back().Class != TokClass::Value) {
            list.back().Operator += c;
        } else {
            list.push_back({QString(c), cls, false, 0});
        }
        inToken = true;
        ++i;
    }

    auto valueToken = [](long double v) { return TExprNum{QString(), TokClass::Value, true, v}; };
    // Each pass walks the list once from the left, writing the folded list anew, so a long
    // expression costs linear time per pass.
    std::vector<TExprNum> out;
    out.reserve(list.size());

    // Functions.
    for (size_t i = 0; i < list.size(); ++i) {
        const QString& name = list[i].Operator;
        // Only a token that starts with a letter and has another one behind it is treated as a
        // function here.
        if (list.size() == 1 || i + 1 >= list.size() || list[i].HasValue || name.isEmpty() || !name[0].isLetter()) {
            out.push_back(list[i]);
            continue;
        }
        const bool known = name == u"ln" || name == u"sin" || name == u"cos" || name == u"tan"
            || name == u"ctg" || name == u"abs" || name == u"sqrt";
        if (!known)
            return erUnknownFunction;
        long double x = 0;
        // The argument is the single next token, so a function binds tighter than any operator:
        // "sqrt9+7" is 3+7 = 10. A negative argument needs parentheses, as in "abs(-3)".
        if (!IsValid(list[i + 1]) || !ReadNumber(list[i + 1], x))
            return erInvalid;
        long double r = 0;
        if (name == u"ln") {
            if (x <= 0)
                return erDomain;
            r = std::log(x);
        } else if (name == u"sin") {
            r = std::sin(x);
        } else if (name == u"cos") {
            r = std::cos(x);
        } else if (name == u"tan") {
            if (std::cos(x) == 0)
                return erDomain;
            r = std::tan(x);
        } else if (name == u"ctg") {
            if (std::sin(x) == 0)
                return erDomain;
            r = std::cos(x) / std::sin(x);
        } else if (name == u"abs") {
            r = std::fabs(x);
        } else {
            if (x < 0)
                return erDomain;
            r = std::sqrt(x);
        }
        if (!std::isfinite(r))
            return erInvalid;
        out.push_back(valueToken(r));
        // Skips the argument, which is already part of the result.
        ++i;
    }
    list.swap(out);
    out.clear();

    // Factorial.
    for (size_t i = 0; i < list.size(); ++i) {
        // The operand is taken from the end of out, because the factorial sign follows its number.
        if (list.size() == 1 || out.empty() || list[i].HasValue || list[i].Operator != u"!" || !IsValid(out.back())) {
            out.push_back(list[i]);
            continue;
        }
        long double x = 0;
        if (!ReadNumber(out.back(), x))
            return erInvalid;
        // Needs a parenthesised operand such as "(-3)!"; "-3!" is 0-6 = -6.
        if (x < 0)
            return erNoOperand;
        // Fractions are cut off first, so 3.7! is 3! = 6.
        const long double n = std::trunc(x);
        if (n > 20) // beyond 20! a 64-bit integer overflows
            return erInvalid;
        out.back() = valueToken(Factorial(static_cast<long long>(n)));
    }
    list.swap(out);
    out.clear();

    // Binary operators, one pass each.
    for (const char16_t* op : {u"^", u"/", u"*", u"-", u"+"}) {
        if (list.size() == 1)
            break;
        // The order of the passes sets the precedence. Division before multiplication does no
        // harm, as 6*4/3 is 6*(4/3) = 8, and subtraction before addition turns 1+2-3 into 1+(-1) =
        // 0. Equal operators fold from the left, so 2^3^2 is 8^2 = 64.
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].HasValue || list[i].Class == TokClass::Bracket || list[i].Operator != QStringView(op)
                || (out.size() + (list.size() - i)) == 1) {
                out.push_back(list[i]);
                continue;
            }
            if (out.empty())
                return erNoOperand;
            if (i + 1 >= list.size() || !IsValid(out.back()) || !IsValid(list[i + 1]))
                return erInvalid;
            long double a = 0, b = 0;
            if (!ReadNumber(out.back(), a) || !ReadNumber(list[i + 1], b))
                return erInvalid;
            long double r = 0;
            switch (op[0]) {
            case u'^':
                // Roots of negative numbers are reported on their own. Other powers without a real
                // result, such as (-8)^1.5, come out of pow as NaN and are caught by the finite
                // check below.
                if (b > 0 && b < 1 && a < 0)
                    return erNoOperand;
                r = std::pow(a, b);
                break;
            case u'/':
                if (b == 0)
                    return erDivisionByZero;
                r = a / b;
                break;
            case u'*': r = a * b; break;
            case u'-': r = a - b; break;
            default: r = a + b; break;
            }
            if (!std::isfinite(r))
                return erInvalid;
            // The result takes the place of the left operand, so the next operator of this pass
            // continues from it: 10-4-3 becomes 6-3 and then 3.
            out.back() = valueToken(r);
            ++i;
        }
        list.swap(out);
        out.clear();
    }

    // A token no operator took (a doubled operator, an unknown name) would otherwise be
    // dropped silently and the result be wrong.
    if (list.size() > 1)
        return erInvalid;
    if (list.empty())
        return erOk;
    if (!IsValid(list[0]))
        return erInvalid;
    first = list[0];
    any = true;
    return erOk;
}

} // namespace

// Fifteen significant digits hide the rounding noise of binary fractions: 0.1+0.2 prints as 0.3.
// The test for zero also keeps a negative zero from showing its sign.
QString FormatGeneralNumber(double value, QChar decimalSep)
{
    if (value == 0)
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = s.left(e);
        // Going through a number drops the plus sign and leading zeros of the exponent: "1e+20"
        // becomes "1E20" and "1e-07" becomes "1E-7".
        int exponent = s.mid(e + 1).toInt();
        s = mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    if (decimalSep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), decimalSep);
    return s;
}

// The decimal mark applies to both reading the text and writing the result. value may be null, and
// it is written only on success.
int EvaluateExpression(const QString& text, QString& result, QChar decimalSep, double* value)
{
    TEvaluator evaluator(decimalSep);
    return evaluator.Run(text, result, value);
}

} // namespace vdkmacro
