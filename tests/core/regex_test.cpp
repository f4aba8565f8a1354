#include "core/RegEx.h"

#include <gtest/gtest.h>

TEST(RegEx, MatchesGroupsAndPositionsInUtf16Units)
{
    const TRegEx re(QStringLiteral("(\\d+)-(?<word>\\w+)"));
    const QString subject = QStringLiteral("äö€ 12-ab rest");
    const TRegExMatch m = re.Match(subject);
    ASSERT_TRUE(m.HasMatch());
    EXPECT_EQ(m.Start(), 4);  // three non-ASCII characters count one each
    EXPECT_EQ(m.Captured(), QStringLiteral("12-ab"));
    EXPECT_EQ(m.Captured(1), QStringLiteral("12"));
    EXPECT_EQ(m.Captured(QStringLiteral("word")), QStringLiteral("ab"));
    EXPECT_EQ(m.Captured(QStringLiteral("nosuch")), QString());
    EXPECT_EQ(m.Start(7), -1);
    EXPECT_EQ(re.GroupCount(), 2);
    EXPECT_EQ(re.GroupNumber(QStringLiteral("word")), 2);

    EXPECT_EQ(re.Match(subject, 5).Start(), 5);
    EXPECT_FALSE(re.Match(subject, 99).HasMatch());
    EXPECT_FALSE(TRegEx(QStringLiteral("x")).IsMatch(QStringLiteral("abc")));
}

TEST(RegEx, OptionsChangeLineAndCaseRules)
{
    const QString text = QStringLiteral("one\ntwo");
    EXPECT_TRUE(TRegEx(QStringLiteral("^two$")).IsMatch(text));  // multi-line is the default
    EXPECT_FALSE(TRegEx(QStringLiteral("^two$"), TRegEx::NoOptions).IsMatch(text));
    EXPECT_FALSE(TRegEx(QStringLiteral("ONE")).IsMatch(text));
    EXPECT_TRUE(TRegEx(QStringLiteral("ONE"), TRegEx::CaseLess).IsMatch(text));
    EXPECT_TRUE(TRegEx(QStringLiteral("(?i)ONE")).IsMatch(text));
}

TEST(RegEx, BadPatternThrowsWithOffset)
{
    try {
        TRegEx re(QStringLiteral("ab(c"));
        FAIL() << "compiled";
    } catch (const EVdkRegExError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
        EXPECT_EQ(e.Offset(), 4);
    }
    const TRegEx empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.Match(QStringLiteral("x")).HasMatch());
}

TEST(RegEx, CatastrophicBacktrackingStopsAtTheLimit)
{
    const TRegEx re(QStringLiteral("(a+)+$"));
    const QString subject = QString(40, QLatin1Char('a')) + QLatin1Char('b');
    const TRegExMatch m = re.Match(subject);
    EXPECT_FALSE(m.HasMatch());
    EXPECT_TRUE(m.HitLimit());
}

TEST(RegEx, LoneSurrogateInSubjectIsNoCrash)
{
    QString subject = QStringLiteral("ab");
    subject.insert(1, QChar(0xD800));
    const TRegExMatch m = TRegEx(QStringLiteral("b")).Match(subject);
    ASSERT_TRUE(m.HasMatch());
    EXPECT_EQ(m.Start(), 2);
}

TEST(RegEx, ReplacementSyntax)
{
    struct Case { const char* pattern; const char* replacement; const char* subject; const char* expected; };
    const Case cases[] = {
        {"(\\w+)-", "[\\1]", "me-home", "[me]home"},
        {"(\\w+)", "\\U1", "ab cd", "AB CD"},
        {"(a)(b)", "\\5", "ab", ""},                   // a missing group inserts nothing
        {"(a)(b)", "$2$1", "ab", "ba"},
        {"(a)", "$12", "a", "a2"},                     // group 12 does not exist: group 1, then "2"
        {"(?<x>a)", "${x}${1}${nope}", "a", "aa${nope}"},
        {"(?<x>a)", "\\g<x>\\g<nope>", "a", "a"},
        {"b", "[$`|$&|$']", "abc", "a[a|b|c]c"},
        {"b", "[\\`|\\&|\\']", "abc", "a[a|b|c]c"},
        {"(a)(b)?", "$+", "ac", "c"},                  // the highest group, here unset
        {"b", "$_", "abc", "aabcc"},
        {"b", "\\\\ \\$ $$", "b", "\\ $ $"},
        {"(\\w+)", "\\L1", "AbC", "abc"},
        {"(.+)", "\\F1", "hELLO wORLD", "Hello world"},
        {"(.+)", "\\I1", "o'neil-smith (jr.) x", "O'neil-Smith (Jr.) X"},
        {"(.+)", "\\i1", "'tis", "'Tis"},
        {"x", "\\q$", "x", "\\q$"},                    // anything else stays as written
        {"x*", "-", "abc", "-a-b-c-"},                 // empty matches advance
    };
    for (const Case& c : cases) {
        const TRegEx re(QString::fromUtf8(c.pattern));
        EXPECT_EQ(re.Replace(QString::fromUtf8(c.subject), QString::fromUtf8(c.replacement)),
                  QString::fromUtf8(c.expected))
            << c.pattern << " / " << c.replacement << " / " << c.subject;
    }
    EXPECT_EQ(TRegEx(QStringLiteral("a")).Replace(QStringLiteral("aaa"), QStringLiteral("b"), false),
              QStringLiteral("baa"));
}

TEST(RegEx, MatchAllFindsNonOverlappingMatches)
{
    const auto all = TRegEx(QStringLiteral("\\d+")).MatchAll(QStringLiteral("1 22 333"));
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].Captured(), QStringLiteral("333"));
    EXPECT_EQ(all[2].Start(), 5);
}
