#include "core/Exception.h"
#include "core/TextHelpers.h"

#include <gtest/gtest.h>

using namespace vdk;

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}

TEST(TextHelpers, FloatsReadWithEitherSeparator)
{
    EXPECT_EQ(StrToFloatAnySepOrZero(U("1,5")), 1.5);
    EXPECT_EQ(StrToFloatAnySepOrZero(U("1.5")), 1.5);
    EXPECT_EQ(StrToFloatAnySepOrZero(U("x")), 0.0);
    EXPECT_EQ(StrToFloatAnySepDef(U(""), 7.0), 7.0);
    EXPECT_EQ(StrToFloatAnySep(U("-2,25")), -2.25);
    EXPECT_THROW(StrToFloatAnySep(U("1,5.3")), EVdkError);
}

TEST(TextHelpers, BooleanWordsAndNumbers)
{
    struct Row { const char* text; std::optional<bool> expected; };
    const Row rows[] = {
        {"True", true}, {" FALSE ", false}, {"1", true}, {"0", false}, {"-3", true},
        {"9999999999", true}, {"", std::nullopt}, {"yes", std::nullopt}, {"1.5", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StrToBoolOpt(U(r.text)), r.expected) << r.text;
    EXPECT_TRUE(StrToBoolDef(U("maybe"), true));
    EXPECT_FALSE(StrToBoolDef(U("maybe"), false));
}

TEST(TextHelpers, SplitJoinAndQuotedParts)
{
    struct Split { const char* text; const char* delim; QStringList parts; };
    const Split splits[] = {
        {"a|b||c|", "|", {"a", "b", "", "c"}},
        {"", "|", {}},
        {"|", "|", {""}},
        {"oneANDtwoandthree", "and", {"one", "two", "three"}},
        {"abc", "", {"abc"}},
    };
    for (const Split& s : splits) {
        TSplitResult parts;
        EXPECT_EQ(SplitStr(U(s.text), parts, U(s.delim)), s.parts.size()) << s.text;
        EXPECT_EQ(parts, s.parts) << s.text;
    }

    struct Quoted { const char* text; QStringList parts; };
    const Quoted quoted[] = {
        {R"("Doc*" "*Report*")", {"Doc*", "*Report*"}},
        {R"(x "a""b" y "")", {"a\"b", ""}},
        {R"("open)", {"open"}},
        {R"(no quotes)", {}},
        {R"("a""")", {"a\""}},
    };
    for (const Quoted& q : quoted) {
        TSplitResult parts;
        ExtractQuotedParts(U(q.text), parts, QLatin1Char('"'));
        EXPECT_EQ(parts, q.parts) << q.text;
    }
    EXPECT_EQ(FindClosingQuote(U(R"(a""b"c)"), 1, QLatin1Char('"')), 5);
    EXPECT_EQ(FindClosingQuote(U(R"(ab"")"), 1, QLatin1Char('"')), 4);
    EXPECT_EQ(FindClosingQuote(U("abc"), 1, QLatin1Char('"')), 0);

    EXPECT_EQ(JoinStr({"", "a", "", "b"}, U(","), 0), U("a,,b"));
    EXPECT_EQ(JoinStr({"x", "a", "b"}, U(","), 1), U("a,b"));
    EXPECT_EQ(JoinStr({"x"}, U(","), 5), QString());
    EXPECT_EQ(JoinStr({"x", "a", "b"}, 2, U(",")), U("b"));
}

TEST(TextHelpers, Counting)
{
    EXPECT_EQ(CountWords(U("a b c")), 3);
    EXPECT_EQ(CountWords(U("  ")), 0);
    EXPECT_EQ(CountWords(U(" ab  cd ")), 2);
    EXPECT_EQ(CountNonSpaceChars(U(" a b ")), 2);
    EXPECT_EQ(CountCharsExcept(U("a-b-"), QLatin1Char('-')), 2);
    EXPECT_TRUE(HasCasedLetters(U("1ä")));
    EXPECT_FALSE(HasCasedLetters(U("12 %")));
}

TEST(TextHelpers, SearchingWithTheEscapeRule)
{
    struct Case { const char* text; const char* sub; int from; int to; int expected; };
    const Case cases[] = {
        {"abc}def", "}", 1, 99, 4},
        {"a\\\\\\}b", "}", 1, 99, 0},         // the only "}" is escaped
        {"a\\\\\\}b}", "}", 1, 99, 7},
        {"}bc", "}", 1, 99, 1},               // positions 1-3 cannot be escaped
        {"xABCx", "abc", 1, 99, 2},
        {"xABCx", "abc", 3, 99, 0},
        {"xABCx", "abc", 1, 1, 0},
        {"xABCx", "abc", 0, 5, 0},
        {"xABCx", "abc", 4, 3, 0},
        {"abc", "", 1, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosTextRange(U(c.text), U(c.sub), c.from, c.to), c.expected) << c.text << " " << c.sub;
    EXPECT_EQ(PosText(U("},"), U("x\\\\\\},")), 0);
    EXPECT_EQ(PosTextEx(U("a"), U("aXa"), 2), 3);
    EXPECT_EQ(LastPosText(U("AB"), U("abxab")), 4);
    EXPECT_EQ(LastPosText(U(""), U("ab")), 0);
    EXPECT_EQ(CopyFromText(U("Hello World"), U("wor")), U("World"));
    EXPECT_EQ(CopyFromText(U("Hello"), U("x")), QString());
    EXPECT_EQ(FindInsertMacro(U("{#insert ab1}{#insert ab}"), U("ab")), 14);
    EXPECT_EQ(FindInsertMacro(U("{#INSERT ab -x}"), U("ab")), 1);
    EXPECT_EQ(FindInsertMacro(U("{#insert ab"), U("ab")), 0);
    EXPECT_EQ(CompareTextInvariant(U("ÄBC"), U("äbc")), 0);
    EXPECT_EQ(CompareTextInvariant(U("a"), U("B")), -1);
}

TEST(TextHelpers, FindMatchingCloseCountsNesting)
{
    struct Case { const char* text; int pos; int expected; };
    const Case cases[] = {
        {"{#a {#b} c} d}", 1, 11},
        {"{#a {#b} {#c}}", 1, 14},
        {"{#a \\\\\\} b}", 1, 11},   // the escaped "}" does not close
        {"{#a {#b}", 1, 0},
        {"{#a", 1, 0},
        {"x", 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMatchingClose(U(c.text), c.pos, U("{#"), U("}")), c.expected) << c.text;
}

TEST(TextHelpers, WildcardTitles)
{
    struct Case { const char* pattern; const char* text; bool expected; };
    const Case cases[] = {
        {"*mail*", "Inbox - Mail", true},
        {"*.txt", "notes.txt", true},
        {"*.txt", "a.txt.txt", true},
        {"*.txt", ".txt", false},
        {"Note*", "notepad", true},
        {"Note*", "Note", true},
        {"*", "anything", false},
        {"**", "anything", false},
        {"  Exact ", "exact", true},
        {"exact", "exact2", false},
        {"*ÜBER*", "Die Überweisung", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(U(c.pattern), U(c.text)), c.expected) << c.pattern << " " << c.text;
}

TEST(TextHelpers, ShortenTextKeepsPathPiecesWhole)
{
    const QString path = U("C:\\Users\\someone\\Documents\\Projects\\") + QString(40, QLatin1Char('x'))
        + U("\\phrases\\work.vkp");
    ASSERT_GT(path.size(), 60);
    const QString s = ShortenText(path, 60, 8, 6, U("/\\"));
    EXPECT_LE(s.size(), 60);
    const qsizetype dots = s.indexOf(QChar(0x2026));
    ASSERT_GT(dots, 0);
    EXPECT_EQ(s.at(dots - 1), QLatin1Char('\\'));
    EXPECT_EQ(s.at(dots + 1), QLatin1Char('\\'));
    EXPECT_TRUE(path.startsWith(s.left(dots)));
    EXPECT_TRUE(path.endsWith(s.mid(dots + 1)));

    EXPECT_EQ(ShortenText(U("short"), 60, 8, 6, U("/")), U("short"));
    const QString plain(100, QLatin1Char('a'));
    EXPECT_EQ(ShortenText(plain, 20, 5, 6, U("/")).size(), 20);
    EXPECT_THROW(ShortenText(plain, 10, 5, 6, U("/")), EVdkError);
}

TEST(TextHelpers, CharactersAndSmallEdits)
{
    EXPECT_EQ(CharBefore(U("abc"), 2), U("a"));
    EXPECT_EQ(CharBefore(U("abc"), 1), QString(QChar(0)));
    EXPECT_EQ(CharBefore(U("abc"), 50), QString(QChar(0)));
    EXPECT_EQ(CharAfter(U("abc"), 2), U("c"));
    EXPECT_EQ(CharAfter(U("abc"), 3), QString(QChar(0)));
    EXPECT_EQ(CharAfter(U("abc"), -4), QString(QChar(0)));

    const QString t = U("ab  cd");
    EXPECT_EQ(SkipDelimitersBack(t, 4, U(" ")), 2);
    EXPECT_EQ(SkipDelimitersBack(t, 9, U(" ")), 1);
    EXPECT_EQ(FindDelimiterBack(t, 6, U(" ")), 4);
    EXPECT_EQ(FindDelimiterBack(t, 2, U(" ")), 0);
    EXPECT_EQ(FindDelimiterBack(t, 0, U(" ")), 0);
    EXPECT_EQ(FindWordStartBack(t, 6, U(" ")), 4);
    EXPECT_EQ(FindWordStartBack(t, 4, U(" ")), 0);
    EXPECT_EQ(FindWordStartBack(t, 9, U(" ")), 9);

    struct Edit { QString result; const char* expected; };
    const Edit edits[] = {
        {RemoveTrailingCRLF(U("a\r\n\r\n")), "a\r\n"},
        {RemoveTrailingCRLF(U("\n")), "\n"},
        {RemoveRTFLastPar(U("{\\rtf x\\par}")), "{\\rtf x}"},
        {RemoveRTFLastPar(U("x}")), "x}"},
        {ControlCharsToSpaces(U(" a\tb\nc ")), "a b c"},
        {RemoveChars(U("a-b_c"), U("-_")), "abc"},
        {TrimQuotes(U("  \"q\"  ")), "q"},
        {TrimQuotes(U("\"")), "\""},
        {RemoveWildcardStars(U("**a**")), "*a*"},
        {RemoveBracketMarks(U("x[a[b]]]y"), U("["), U("]")), "xab]y"},
        {RemoveBracketMarks(U("a]b"), U("["), U("]")), "a]b"},
        {UTF8BytesStr(U("ä€")), "Ã¤â‚¬"},
        {NormalizeEmailAtDot(U("joe (AT) mail [dot] com")), "joe@mail.com"},
        {NormalizeEmailAtDot(U("joe{at}mail{DOT}com")), "joe@mail.com"},
        {ExtractAfterAt(U("a@b@c")), "b@c"},
        {ExtractAfterAt(U("abc")), "abc"},
    };
    for (const Edit& e : edits)
        EXPECT_EQ(e.result, U(e.expected)) << e.expected;
    EXPECT_TRUE(IsSpecialChar(QLatin1Char('\\')));
    EXPECT_TRUE(IsSpecialChar(QChar(0x00DF)));
    EXPECT_TRUE(IsSpecialChar(QLatin1Char('\n')));
    EXPECT_FALSE(IsSpecialChar(QLatin1Char(' ')));
    EXPECT_FALSE(IsSpecialChar(QLatin1Char('\t')));
    EXPECT_FALSE(IsSpecialChar(QLatin1Char('a')));
}

TEST(TextHelpers, UrlAndFileNamePieces)
{
    EXPECT_EQ(AddHTTPPrefix(U("example.org")), U("http://example.org"));
    EXPECT_EQ(AddHTTPPrefix(U("ftp://h")), U("ftp://h"));
    EXPECT_EQ(ExtractURLName(U("http://h/a/b.vkp")), U("b.vkp"));
    EXPECT_EQ(ExtractURLName(U("b.vkp")), U("b.vkp"));
    EXPECT_EQ(ExtractURLPath(U("http://h/a/b.vkp")), U("http://h/a"));
    EXPECT_EQ(ExtractURLPath(U("b.vkp")), QString());
    EXPECT_EQ(RemoveFTPPrefix(U("FTP://h/x")), U("h/x"));
    EXPECT_EQ(ExtractFTPServer(U("ftp://u:p@h:21/x")), U("u:p@h:21"));

    EXPECT_EQ(ReplaceFileNameExt(U("/data/db/old.fdb"), U("phrases"), U("vdksql"), false, true),
              U("/data/db/phrases.vdksql"));
    EXPECT_EQ(ReplaceFileNameExt(U("C:\\d\\a.b.vkp"), U("n"), U("bak"), false, false), U("C:\\d\\a.b.bak"));
    EXPECT_EQ(ReplaceFileNameExt(U("/d/a.VKP"), U("n"), U("vkp"), false, false), U("/d/a.VKP"));
    EXPECT_EQ(ReplaceFileNameExt(U("/d/a"), U("n"), U("vkp"), false, false), U("/d/a.vkp"));
    EXPECT_EQ(ReplaceFileNameExt(U("/d/"), U("n"), U("vkp"), false, false), U("/d/n.vkp"));
    EXPECT_EQ(ReplaceFileNameExt(U("name"), U("n"), U("vkp"), true, true), U("name"));
    EXPECT_EQ(ReplaceFileNameExt(U("name"), U("n"), U("vkp"), false, true), QString());
    EXPECT_EQ(ReplaceFileNameExt(U("C:x"), U("n"), U("vkp"), true, true), U("C:x"));
    EXPECT_THROW(ReplaceFileNameExt(U("C:x"), U("n"), U("vkp"), false, true), EVdkError);
}

TEST(TextHelpers, FtpLocations)
{
    struct Case {
        const char* location; const char* host; const char* user; const char* password;
        const char* path; int port; bool passive;
    };
    const Case cases[] = {
        {"PASV ftp://joe:secret@files.example.org/pub/data:2121", "files.example.org", "joe", "secret", "pub/data", 2121, true},
        {"files.example.org", "files.example.org", "anonymous", "", "", 21, false},
        {"files.example.org:2121/pub/data", "files.example.org", "anonymous", "", "", 21, false},
        {"pasv FTP://h", "h", "anonymous", "", "", 21, true},
        {"joe@h/x", "h", "anonymous", "", "x", 21, false},
        {"ftp://joe:p@ss@h/dir@2", "h", "joe", "p@ss", "dir@2", 21, false},
        {"ftp://joe:p/w@h/dir", "h", "joe", "p/w", "dir", 21, false},
        {"", "", "anonymous", "", "", 21, false},
        {"@:", "", "anonymous", "", "", 21, false},
    };
    for (const Case& c : cases) {
        QString host, user, password, path;
        int port = 0;
        bool passive = false;
        ParseFTPLocation(U(c.location), host, user, password, path, port, passive);
        EXPECT_EQ(host, U(c.host)) << c.location;
        EXPECT_EQ(user, U(c.user)) << c.location;
        EXPECT_EQ(password, U(c.password)) << c.location;
        EXPECT_EQ(path, U(c.path)) << c.location;
        EXPECT_EQ(port, c.port) << c.location;
        EXPECT_EQ(passive, c.passive) << c.location;
    }
    EXPECT_EQ(FTPLocationWithoutLogin(U("PASV ftp://joe:secret@h/pub:2121")), U("ftp://h/pub"));
    EXPECT_EQ(FTPLocationWithoutLogin(U("h")), U("ftp://h"));
}

TEST(TextHelpers, AppListsRoundTripAndReadWindowsAndLinuxNames)
{
    const QString text = U(R"(winword.exe "Doc*" "*Report*"|notepad.exe|"*Mail*")");
    TAppList list;
    ParseAppList(text, list);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Program, U("winword.exe"));
    EXPECT_EQ(list[0].Titles, QStringList({"Doc*", "*Report*"}));
    EXPECT_EQ(list[1].Program, U("notepad.exe"));
    EXPECT_TRUE(list[1].Titles.isEmpty());
    EXPECT_EQ(list[2].Program, QString());
    EXPECT_EQ(list[2].Titles, QStringList({"*Mail*"}));
    EXPECT_EQ(AppListToText(list), text);

    struct Entry { const char* entry; const char* program; const char* titles; };
    const Entry entries[] = {
        {R"(  gedit "Doc*" )", "gedit", R"("Doc*")"},
        {R"(WINWORD.EXE "Doc*")", "WINWORD.EXE", R"("Doc*")"},
        {R"(my prog.com "a b" "c")", "my prog.com", R"("a b" "c")"},
        {"firefox", "firefox", ""},
        {R"("*Mail*")", "", R"("*Mail*")"},
        {"", "", ""},
    };
    for (const Entry& e : entries) {
        QString titles, program;
        SplitAppEntry(U(e.entry), titles, program);
        EXPECT_EQ(program, U(e.program)) << e.entry;
        EXPECT_EQ(titles, U(e.titles)) << e.entry;
    }

    // One program, spelled the Windows and the Linux way: the first patterns win.
    TAppList merged;
    ParseAppList(U(R"(WinWord.exe "A*"|winword "B*"|gedit|)"), merged);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].Titles, QStringList({"A*"}));
    EXPECT_EQ(IndexOfApp(merged, U("winword")), 0);
    EXPECT_EQ(IndexOfApp(merged, U("GEDIT.exe")), 1);
    EXPECT_EQ(IndexOfApp(merged, U("kate")), -1);
    EXPECT_TRUE(SameAppName(U("Notepad.EXE"), U("notepad")));
    EXPECT_FALSE(SameAppName(U("notepad.com"), U("notepad")));

    // Patterns holding quotes survive the round trip.
    TAppList quoted{{U("gedit"), {U(R"(say "hi")"), U("")}}};
    TAppList back;
    ParseAppList(AppListToText(quoted), back);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].Titles, quoted[0].Titles);
    EXPECT_EQ(QuoteStrings({}), QString());
    EXPECT_EQ(QuoteStrings({U("a\"b")}), U(R"( "a""b")"));

    ParseAppList(U("|||"), back);
    EXPECT_EQ(back.size(), 1);
    ClearAppList(back);
    EXPECT_TRUE(back.isEmpty());
}

TEST(TextHelpers, AnyPositionOnAnyTextIsSafe)
{
    // Every position-taking helper, on odd texts, at every position in and around them.
    const QStringList texts = {U(""), U("\""), U("\\\\\\"), U("{#}"), U("a \"\" b"), U("  "), U("}}{#{#")};
    for (const QString& t : texts) {
        for (int p = -2; p <= t.size() + 3; ++p) {
            const int n = int(t.size());
            EXPECT_EQ(CharBefore(t, p).size(), 1);
            EXPECT_EQ(CharAfter(t, p).size(), 1);
            EXPECT_GE(SkipDelimitersBack(t, p, U(" ")), 1);
            EXPECT_LE(FindDelimiterBack(t, p, U(" ")), n);
            FindWordStartBack(t, p, U(" "));
            EXPECT_LE(FindClosingQuote(t, p, QLatin1Char('"')), n);
            EXPECT_LE(PosTextRange(t, U("{#"), p, p + 2), n);
            EXPECT_LE(FindMatchingClose(t, p, U("{#"), U("}")), n);
        }
        TSplitResult parts;
        ExtractQuotedParts(t, parts, QLatin1Char('"'));
        TAppList list;
        ParseAppList(t, list);
        ParseFTPLocation(t);
        ShortenText(t + t + t, 4, 1, 1, U("\""));
    }
}
