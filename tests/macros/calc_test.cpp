// The arithmetic evaluator and the calculation command's separators and formatting.
#include "macros/CalcCommand.h"
#include "macros/MacroEngine.h"
#include "macros/MathExpression.h"

#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of QString, the global one, and outside vdkmacro. With it a failed comparison shows both strings
// as quoted text, and the quotes make an empty string or a trailing blank visible.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

// Runs the evaluator over a table that pins its grammar. Powers group from the left, so 2^3^2 is
// (2^3)^2 = 64 and not 2^9 = 512. A sign is accepted at the start, after an opening bracket and
// after a minus (2--3 is 5), but 2*-3 is invalid. Text without an operator comes back as written:
// 007 stays 007.
TEST(MathExpression, Evaluates)
{
    struct Row {
        const char* text;
        // The decimal mark handed to the evaluator, which does not guess: 1,5*2 is 3 with a comma
        // here and erInvalid with a dot.
        char sep;
        int code;
        const char* result; // null: not checked
    };
    const Row rows[] = {
        {"1+2*3", '.', erOk, "7"},
        {"2^3^2", '.', erOk, "64"},
        {"8/2/2", '.', erOk, "2"},
        {"10-2-3", '.', erOk, "5"},
        {"-3+5", '.', erOk, "2"},
        {"+4", '.', erOk, "4"},
        {"2--3", '.', erOk, "5"},
        {"(12.5 + 7) * 2^3", '.', erOk, "156"},
        {"((1+2))*(3)", '.', erOk, "9"},
        {"2-(-3)", '.', erOk, "5"},
        {"10:4", '.', erOk, "2.5"},
        {"2**3", '.', erOk, "8"},
        {"6*7=", '.', erOk, "42"},
        {"007", '.', erOk, "007"},
        {"1,5*2", ',', erOk, "3"},
        {"1/4", ',', erOk, "0,25"},
        {"3!", '.', erOk, "6"},
        {"0!", '.', erOk, "1"},
        {"20!", '.', erOk, "2.43290200817664E18"},
        {"sqrt(16)+abs(-2)", '.', erOk, "6"},
        {"ln(1)", '.', erOk, "0"},
        {"2*pi", '.', erOk, "6.28318530717959"},
        {"e", '.', erOk, "2.71828182845905"},
        {"cos(0)+sin(0)", '.', erOk, "1"},
        {"1/3", '.', erOk, "0.333333333333333"},
        {"0.000000000000000000001*1", '.', erOk, "1E-21"},
        {"0.000000000000000000001*1+1", '.', erOk, "1"},
        {"(1+2)*(3", '.', erBrackets, nullptr},
        {")(", '.', erBrackets, nullptr},
        {"", '.', erEmpty, nullptr},
        {"   ", '.', erEmpty, nullptr},
        {"foo(2)", '.', erUnknownFunction, nullptr},
        {"sqrt(-4)", '.', erDomain, nullptr},
        {"ln(0)", '.', erDomain, nullptr},
        {"5/0", '.', erDivisionByZero, nullptr},
        {"(-3)!", '.', erNoOperand, nullptr},
        {"(-8)^0.5", '.', erNoOperand, nullptr},
        {"*3", '.', erNoOperand, nullptr},
        {"2*-3", '.', erInvalid, nullptr},
        {"()", '.', erInvalid, nullptr},
        {"25!", '.', erInvalid, nullptr},
        {"1.5*2", ',', erInvalid, nullptr},
        {"1,5*2", '.', erInvalid, nullptr},
        {"2*PI", '.', erInvalid, nullptr},    // a token no operator takes is an error, not "2"
        {"3(4)", '.', erInvalid, nullptr},
        {"3!!", '.', erInvalid, nullptr},
        {"5-", '.', erInvalid, nullptr},
        {"abc", '.', erInvalid, nullptr},
        {"$10", '.', erInvalid, nullptr},
        {"10^400", '.', erInvalid, nullptr},
        {"1e999", '.', erInvalid, nullptr},
    };
    for (const Row& r : rows) {
        // Filled beforehand so that a call which leaves the string untouched shows up in both
        // branches below.
        QString result = QStringLiteral("stale");
        EXPECT_EQ(EvaluateExpression(QString::fromLatin1(r.text), result, QLatin1Char(r.sep)), r.code) << r.text;
        if (r.result) {
            EXPECT_EQ(result, QString::fromLatin1(r.result)) << r.text;
        } else {
            // A row with a null result still checks something: on an error the evaluator has to
            // empty the string, so neither the old text nor a partial value stays behind.
            EXPECT_TRUE(result.isEmpty()) << r.text;
        }
    }
}

// Size alone must not bring the evaluator down. The 100,000 nested brackets are balanced, yet the
// answer is erInvalid, so depth has a limit that plain length does not share.
TEST(MathExpression, DeepOrLongInputEndsWithAnError)
{
    QString result;
    EXPECT_EQ(EvaluateExpression(QString(100'000, QLatin1Char('(')) + u'1' + QString(100'000, QLatin1Char(')')), result),
              erInvalid);
    QString longSum = QStringLiteral("1");
    for (int i = 0; i < 20'000; ++i)
        longSum += QStringLiteral("+1");
    // A flat chain of 20,000 additions is still valid: 1 + 20,000 * 1 = 20001.
    EXPECT_EQ(EvaluateExpression(longSum, result), erOk);
    EXPECT_EQ(result, u"20001"_qs);
    // A number of 50,000 nines is far beyond what a double can hold and has to end as an error,
    // not as infinity.
    EXPECT_EQ(EvaluateExpression(QString(50'000, QLatin1Char('9')), result), erInvalid);
}

// Covers the whole command line: the expression, its options and the guess at which mark is the
// decimal one. Two dots in 1.234.567 make the dot a thousands mark, 1.500,5 reads as 1500.5, and
// 1.5+2,5 contradicts itself and yields the error text.
TEST(CalcCommand, FormatsAndGuessesSeparators)
{
    struct Row {
        const char* args;
        // Used where the arguments settle nothing themselves; the output follows it unless
        // -decimalmark or -auto says otherwise.
        char localeDecimal;
        const char* expected;
    };
    // The -digits option counts the characters before the decimal mark, thousands marks included
    // but the minus left out: 1234 with 6 digits gives 01,234 and 0-5 with 3 gives -005. With
    // -round auto the places follow the operands, so 0.10+0.20 prints 0.30.
    const Row rows[] = {
        {"1+1", '.', "2.00"},
        {"1+1 -round auto", '.', "2"},
        {"1/3 -auto", '.', "0.33"},
        {"4/2 -auto", '.', "2"},
        {"1/3 -round 4", '.', "0.3333"},
        {"1/3 -round 0", '.', "0"},
        {"1,5+1,25 -round auto", '.', "2.75"},
        {"1,5+1,25 -round auto -decimalmark auto", '.', "2,75"},
        {"1,5+1,25 -auto", '.', "2,75"},
        {"1.234.567+1 -thousands , -decimalmark .", '.', "1,234,568.00"},
        {"1.234.567+1", '.', "1234568.00"},
        {"1.5+2,5", '.', "#ERROR#"},
        {"1.500,5*2", '.', "3001.00"},
        {"(0.10+0.20) -round auto", '.', "0.30"},
        {"7 -digits 3", '.', "007.00"},
        {"1234 -thousands , -digits 6", '.', "01,234.00"},
        {"0-5 -digits 3 -round 0", '.', "-005"},
        {"0-1234567 -thousands , -round 0", '.', "-1,234,567"},
        {"1+1 -decimalmark ,", '.', "2,00"},
        {"1000 -thousands auto", ',', "1.000,00"},
        {"05*2", ',', "10,00"},          // 05 decides nothing: the locale's mark stays
        {"1,5*2", ',', "3,00"},
        {"2*pi -round 3", '.', "6.283"},
        {"2*PI -round 3", '.', "6.283"},
        {"5/0", '.', "#ERROR#"},
        {"sqrt(-1)", '.', "#ERROR#"},
        {"(1+2", '.', "#ERROR#"},
        {"1+1 trailing", '.', "#ERROR#"},
        {"", '.', ""},
    };
    for (const Row& r : rows) {
        TCalcSeparators current;
        current.Decimal = QLatin1Char(r.localeDecimal);
        // The thousands mark is the opposite of the decimal mark, so the two differ in each row.
        current.Thousand = r.localeDecimal == '.' ? QLatin1Char(',') : QLatin1Char('.');
        QString result = QStringLiteral("stale");
        // True is expected even for 5/0, because a failed calculation puts the given error text
        // into the result. The 2 is the number of places used when no option sets one, hence 2.00
        // for 1+1.
        EXPECT_TRUE(CalcExpression(QString::fromLatin1(r.args), current, 2, QStringLiteral("#ERROR#"), result)) << r.args;
        EXPECT_EQ(result, QString::fromLatin1(r.expected)) << r.args;
    }
}

// Checks the formatter directly, together with the limits and the rule that the two separators may
// not be equal.
TEST(CalcCommand, NumberFormatting)
{
    QString result;
    TCalcSeparators dot;
    // A huge width is cut to kMaxCalcDigits characters in total, here kMaxCalcDigits - 1 zeros and
    // the 1, so an argument cannot demand gigabytes of zeros.
    ASSERT_TRUE(CalcExpression(u"1 -digits 2000000000 -round 0"_qs, dot, 2, u"E"_qs, result));
    EXPECT_EQ(result, QString(kMaxCalcDigits - 1, QLatin1Char('0')) + u'1');

    TCalcSeparators sep;
    // Asking for 999 places still gives 15 digits; more would only print the rounding noise of a
    // double.
    EXPECT_EQ(FormatCalcNumber(-1, 999, false, false, 1.0 / 3, sep), u"0.333333333333333"_qs);
    EXPECT_EQ(FormatCalcNumber(-1, 2, false, true, 1234567.891, sep), u"1,234,567.89"_qs);
    // Grouping has to leave out the minus: three digits after a sign must not turn into -,123.50.
    EXPECT_EQ(FormatCalcNumber(-1, 2, false, true, -123.5, sep), u"-123.50"_qs);
    EXPECT_EQ(FormatCalcNumber(-1, 2, false, true, -123456, sep), u"-123,456.00"_qs);
    // With -1 places the value is rounded to a whole number, 12.7 to 13, and then padded to the
    // width of 4.
    EXPECT_EQ(FormatCalcNumber(4, -1, false, false, 12.7, sep), u"0013"_qs);
    EXPECT_EQ(FormatCalcNumber(-1, 2, true, false, 3.0, sep), u"3"_qs);

    TCalcSeparators s;
    // Setting one mark to the character the other one holds moves the other away: a decimal comma
    // turns the thousands mark into a dot, and a thousands comma turns the decimal mark back into
    // a dot. A blank collides with nothing, so the dot stays.
    s.SetCalcDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(s.Decimal, QLatin1Char(','));
    EXPECT_EQ(s.Thousand, QLatin1Char('.'));
    s.SetCalcThousandSeparator(QLatin1Char(','));
    EXPECT_EQ(s.Decimal, QLatin1Char('.'));
    s.SetCalcThousandSeparator(QLatin1Char(' '));
    EXPECT_EQ(s.Decimal, QLatin1Char('.'));
}

TEST(CalcCommand, ThroughTheEngineWithTheLocaleAndNoProcessChange)
{
    TMacroServices services;
    services.Locale.DecimalSeparator = QLatin1Char(',');
    services.Locale.ThousandSeparator = QLatin1Char('.');
    services.Locale.FractionDigits = 1;
    TMacroEngine engine(services);
    // Taken before the first command so that the last check can show that the comma came from the
    // services and not from a changed default locale.
    const QLocale before;
    ASSERT_TRUE(engine.ExecuteMacroCommand(u"calc 1/4"_qs));
    // 0.25 is an exact tie at one place, and it goes up to 0,3 rather than to the even digit 0,2.
    EXPECT_EQ(engine.GetLastMacroResult(), u"0,3"_qs);
    ASSERT_TRUE(engine.ExecuteMacroCommand(u"calc 1/0"_qs));
    EXPECT_FALSE(engine.GetLastMacroResult().isEmpty()); // the error text, inserted as the result
    EXPECT_EQ(engine.GetLastMacroError(), 0);
    EXPECT_EQ(QLocale().decimalPoint(), before.decimalPoint());
}
