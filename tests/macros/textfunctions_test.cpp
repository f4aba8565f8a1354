// The text, condition and regular-expression value commands, run through the dispatcher.
#include "core/RegEx.h"
#include "macros/MacroEngine.h"
#include "macros/TextFunctions.h"

#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace beside QString. A failed comparison then prints the text in quotes instead of a
// generic dump of the value.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

// One engine runs the rows in turn with EXPECT checks, so a failing row is reported by its macro
// text and the rows after it still run.
TEST(TextFunctions, Commands)
{
    struct Row {
        const char* macro;
        bool ok;
        // Null in the rows where ok is false, as the loop compares a result only for a command
        // that was accepted.
        const char* result; // checked when ok
    };
    // In pos and regexpos, positions count from 1 and 0 means not found; the digits in äöü123
    // start at 4, so characters are counted, not UTF-8 bytes. The substr rows fit options applied
    // from the right: for -from 3 -to 5 the end is taken while the start is 1, a count of 4 and so
    // cdef; for -to 5 -from 3 the start is already 3, a count of 2 and so cd. In cond, 2 < 10
    // holds because numbers compare by value.
    const Row rows[] = {
        {"length abc", true, "3"},
        {"length", true, "0"},
        {"substr Hello World -from 7 -count 5", true, "World"},
        {"substr Hello World -count 5 -from 7", true, "World"},
        {"substr abcdef -from 3 -to 5", true, "cdef"},
        {"substr abcdef -to 5 -from 3", true, "cd"},
        {"substr abcdef -from 2 -tod 5", true, "bcd"},  // "-tod" is read first, with the start still 1
        {"substr abcdef -from 0 -count 2", true, "ab"},
        {"substr abcdef -from 5 -count 99", true, "ef"},
        {"substr abcdef -from 9", true, ""},
        {"substr abcdef -count -1", true, ""},
        {"substr abcdef -from x -count y", true, "abcdef"},
        {"decstr abc", true, "ab"},
        {"decstr", true, ""},
        {"lastchars abcdef -count 2", true, "ef"},
        {"lastchars abcdef", true, "f"},
        {"lastchars abcdef -count x", true, "abcdef"},
        {"lastchars abcdef -count 0", true, ""},
        {"trim  \t a b \n", true, "a b"},
        {"trimleft   a ", true, "a "},
        {"trimright  a  ", true, " a"},
        {"replace a-b-c -oldtext - -newtext +", true, "a+b+c"},
        {"replace aaa -oldtext a -newtext aa", true, "aaaaaa"},
        {"replace Aba -oldtext a -newtext x", true, "Abx"},
        {"replace abc -oldtext  -newtext x", true, "abc"},
        {"pos Hello World -substr World", true, "7"},
        {"pos Hello -substr xyz", true, "0"},
        {"pos -substr a", true, "0"},
        {"pos abc -substr ", true, "0"},
        {"pos abc", true, "0"},
        {"pos aXa -substr x", true, "0"},
        {"lowercase ÄbC", true, "äbc"},
        {"uppercase straße", true, "STRASSE"},
        {"lowercasefirst ABC", true, "aBC"},
        {"uppercasefirst émile", true, "Émile"},
        {"uppercasefirst", true, ""},
        {"uppercaseword hello wORLD 2nd", true, "Hello WORLD 2Nd"},
        {"lowercaseword Hello WORLD o'Neil", true, "hello wORLD o'neil"},
        {"outputall -text abc", true, "-text abc"},
        {"cond -if 5 > 10 -then big -else small", true, "small"},
        {"cond -if 10 >= 10 -then yes -else no", true, "yes"},
        {"cond -if 2 < 10 -then yes -else no", true, "yes"},
        {"cond -if 1,5 = 1.5 -then same", true, "same"},
        {"cond -if abc != abc -then x -else y", true, "y"},
        {"cond -if 1.0 != 1 -then x -else y", true, "y"},
        {"cond -if abc = abd -then x -else y", true, "y"},
        {"cond -if a=b -then x", true, "x"},
        {"cond -IF 3 <= 2 -THEN x -ELSE y", true, "y"},
        {"cond -if a = b -then x -else 1<2", false, nullptr},
        {"cond a = b -then x", false, nullptr},
        {"cond -if a b -then x", false, nullptr},
        {"cond -if a = b x", false, nullptr},
        {"regexpos -expr [0-9]+ -text abc123", true, "4"},
        {"regexpos -expr [0-9]+ -text äöü123", true, "4"},
        {"regexpos -expr z -text abc", true, "0"},
        {"regexget -expr \\d+ -text ab 123 cd", true, "123"},
        {"regexget -expr \\d+ -text abc", true, ""},
        {"regexget -expr ^b -text a\nb", true, "b"},
        {"regexrep -expr (\\w+)- -repexpr [\\1] -text me-home", true, "[me]home"},
        {"regexrep -expr (\\w+) -repexpr \\U1 -text ab cd", true, "AB CD"},
        {"regexrep -expr (a)(b) -repexpr \\5 -text xaby", true, "xy"},
        {"regexrep -expr a -repexpr $$ -text banana", true, "b$n$n$"},
        {"regexget -expr -text abc", false, nullptr},
        {"regexrep -expr ( -repexpr x -text abc", false, nullptr},
        {"regexpos -expr (a+)+$ -text aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true, "0"},
    };
    TMacroEngine engine;
    for (const Row& r : rows) {
        const QString macro = QString::fromUtf8(r.macro);
        EXPECT_EQ(engine.ExecuteMacroCommand(macro), r.ok) << r.macro;
        // Expected for the refused rows too: a command with malformed arguments returns false yet
        // leaves the error number at 0.
        EXPECT_EQ(engine.GetLastMacroError(), 0) << r.macro;
        if (r.ok) {
            EXPECT_EQ(engine.GetLastMacroResult(), QString::fromUtf8(r.result)) << r.macro;
        }
    }
}

TEST(TextFunctions, RegExMatchHelpers)
{
    const TRegEx digits(u"\\d+"_qs);
    EXPECT_EQ(GetRegExMatchText(digits, u"ab 123 cd"_qs), u"123"_qs);
    // The digits begin at index 3, which is reported as position 4; that leaves 0 free to mean no
    // match.
    EXPECT_EQ(GetRegExMatchPos(digits, u"ab 123 cd"_qs), 4);
    EXPECT_EQ(GetRegExMatchPos(digits, u"ab cd"_qs), 0);
    // Qt treats a null and an empty QString as equal, so this accepts either for no match.
    EXPECT_EQ(GetRegExMatchText(digits, u"ab cd"_qs), QString());
    // Look-behind sees the whole subject.
    const TRegEx behind(u"(?<=a)b"_qs);
    EXPECT_EQ(GetRegExMatchText(behind, u"ab"_qs), u"b"_qs);
    EXPECT_EQ(GetRegExMatchPos(behind, u"ab"_qs), 2);
}

// The last -count splits the line: in "loop a -count 2 -count 3" the body is "a -count 2", joined
// three times with nothing between. A count that is missing, negative or not a number gives an
// empty result, and the command still succeeds.
TEST(LoopCommand, RepeatsTheBodyInFrontOfTheRightmostCount)
{
    TMacroEngine engine;
    struct Row {
        // A QString and not a C string, because one macro carries a null character, at which a C
        // string would end; its expected result aa shows that the body stops there.
        QString macro;
        QString result;
    };
    // The last row expects the huge count to be cut down to 4,194,304 rounds of four characters,
    // 16,777,216 in all.
    const Row rows[] = {
        {QStringLiteral("loop ab -count 3"), QStringLiteral("ababab")},
        {QStringLiteral("loop a -count 2 -count 3"), QStringLiteral("a -count 2a -count 2a -count 2")},
        {QStringLiteral("loop ab -count x"), QString()},
        {QStringLiteral("loop ab -count -2"), QString()},
        {QStringLiteral("loop ab"), QString()},
        {QStringLiteral("loop -count 3"), QString()},
        {QStringLiteral("loop a%1b -count 2").arg(QChar(0)), QStringLiteral("aa")},
        // A mistyped count cannot take the program's memory.
        {QStringLiteral("loop abcd -count 99999999999"), QStringLiteral("abcd").repeated(4 * 1024 * 1024)},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(engine.ExecuteMacroCommand(r.macro)) << r.macro.left(40).toStdString();
        EXPECT_EQ(engine.GetLastMacroResult(), r.result) << r.macro.left(40).toStdString();
    }
}
