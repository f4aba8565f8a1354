#include "editors/HtmlSourceSyn.h"
#include "editors/MacroTokenizer.h"
#include "editors/SynVdkMacrosSyn.h"
#include "macros/MacroFunctions.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

struct Tok {
    QString text;
    TtkTokenKind kind;
    int index; // group * 5 + shade
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << '"' << t.text.toStdString() << "\" kind " << int(t.kind) << " index " << t.index;
}

// The tokens of a line (the step past its end left out), adjacent tokens of
// one kind and attribute merged as the editor shows them.
std::vector<Tok> Tokens(const QString& line, TTokenState& state)
{
    TMacroTokenizer t;
    t.SetLine(line, state);
    std::vector<Tok> tokens;
    while (!t.GetEol()) {
        t.Next();
        const QString text = line.mid(t.TokenStart(), t.TokenLength());
        if (text.isEmpty())
            continue;
        // Only macro parts are coloured by group and shade.
        const bool macroPart = t.TokenKind() <= tkVal;
        const Tok tok{text, t.TokenKind(), macroPart ? t.AttributeIndex() : 0};
        if (!tokens.empty() && tokens.back().kind == tok.kind && tokens.back().index == tok.index
            && (tok.kind == tkUnknown || tok.kind == tkMultiComment))
            tokens.back().text += text;
        else
            tokens.push_back(tok);
    }
    state = t.State();
    return tokens;
}

std::vector<Tok> Tokens(const QString& line)
{
    TTokenState state;
    return Tokens(line, state);
}

} // namespace

TEST(MacroTokenizer, TokensOfOneLine)
{
    struct Row {
        const char* line;
        std::vector<Tok> tokens;
    };
    const Row rows[] = {
        {"{#calc 1+1}",
         {{"{#", tkMacro, 1}, {"calc", tkKey, 1}, {" ", tkMacro, 1}, {"1+1", tkVal, 1}, {"}", tkMacro, 1}}},
        {"{#input -def Test -single}",
         {{"{#", tkMacro, 16}, {"input", tkKey, 16}, {" ", tkMacro, 16}, {"-def ", tkParam, 16},
          {"Test ", tkVal, 16}, {"-single", tkParam, 16}, {"}", tkMacro, 16}}},
        {"{#INSERT x}", {{"{#", tkMacro, 11}, {"INSERT", tkKey, 11}, {" ", tkMacro, 11}, {"x", tkVal, 11},
                         {"}", tkMacro, 11}}},
        {"a {#dateformat} b", {{"a ", tkUnknown, 0}, {"{#", tkMacro, 6}, {"dateformat", tkKey, 6}, {"}", tkMacro, 6},
                               {" b", tkUnknown, 0}}},
        {"{#length {#trim a} b}",
         {{"{#", tkMacro, 41}, {"length", tkKey, 41}, {" ", tkMacro, 41}, {"{#", tkMacro, 42}, {"trim", tkKey, 42},
          {" ", tkMacro, 42}, {"a", tkVal, 42}, {"}", tkMacro, 42}, {" b", tkVal, 41},
          {"}", tkMacro, 41}}},
        {"x (* note {#calc} *) y",
         {{"x ", tkUnknown, 0}, {"(* note {#calc} *)", tkMultiComment, 0}, {" y", tkUnknown, 0}}},
        {"x \\(* no comment", {{"x \\(* no comment", tkUnknown, 0}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Tokens(QString::fromUtf8(row.line)), row.tokens) << row.line;
}

TEST(MacroTokenizer, StateCarriesAcrossLinesAndDepthIsBounded)
{
    // A macro continued on the next line keeps its range, level and groups.
    TTokenState state;
    Tokens(QStringLiteral("{#length {#insertclipboard {#test "), state);
    EXPECT_EQ(state.Level, 3);
    const std::vector<Tok> next = Tokens(QStringLiteral("test}}} after"), state);
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(next[0].kind, tkVal);
    EXPECT_EQ(next.back(), (Tok{" after", tkUnknown, 0}));
    EXPECT_EQ(state.Level, 0);

    // A macro closed by the line's last character is closed for the next line.
    state = TTokenState();
    Tokens(QStringLiteral("{#calc 1}"), state);
    EXPECT_EQ(state.Level, 0);
    EXPECT_EQ(state.Range, rsUnknown);
    EXPECT_EQ(Tokens(QStringLiteral("plain"), state), (std::vector<Tok>{{"plain", tkUnknown, 0}}));

    // A comment spanning lines.
    state = TTokenState();
    Tokens(QStringLiteral("{#calc (* one"), state);
    EXPECT_EQ(state.Range, rsComment);
    const std::vector<Tok> rest = Tokens(QStringLiteral("two *) 1}"), state);
    EXPECT_EQ(rest[0], (Tok{"two *)", tkMultiComment, 0}));
    EXPECT_EQ(state.Level, 0);

    // Deeper than 16 levels: the level stays at 16 and the text stays coloured as a macro.
    state = TTokenState();
    QString deep;
    for (int i = 0; i < 20; ++i)
        deep += QStringLiteral("{#trim ");
    Tokens(deep, state);
    EXPECT_EQ(state.Level, MaxMacroLevel);
    Tokens(QString(20, u'}'), state);
    EXPECT_EQ(state.Level, 0);
}

TEST(MacroTokenizer, WordBreaksAndGroups)
{
    for (QChar c : QStringLiteral(" ,.-/:;@[\\]^`|~\u00A7\u00B0\u00B4"))
        EXPECT_TRUE(TMacroTokenizer::IsWordBreakChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("aZ09_{}\u00E9"))
        EXPECT_FALSE(TMacroTokenizer::IsWordBreakChar(c)) << int(c.unicode());
    struct Row {
        const char* name;
        int group;
    };
    TMacroTokenizer t;
    for (const Row& row : {Row{"clipboard", 6}, Row{"datetime", 1}, Row{"dateX", 1}, Row{"INPUT", 3},
                           Row{"formtext", 4}, Row{"uppercasefirst", 8}, Row{"translate", 9}, Row{"nosuch", 0}}) {
        const QString line = QString::fromUtf8(row.name);
        t.SetLine(line, TTokenState());
        EXPECT_EQ(t.GetMacroGroup(0), row.group) << row.name;
    }
}

TEST(MacroHighlighter, ColoursTheDocumentAndTellsWhatIsUnderAColumn)
{
    QTextDocument doc;
    doc.documentLayout(); // as in an editor: changes are announced only to a laid-out document
    doc.setPlainText(QStringLiteral("Hi {#input -def Test -single}\n{#length {#trim x\n} y}"));
    TSynVdkMacrosSyn highlighter(&doc);
    QCoreApplication::processEvents(); // the first colouring waits for the event loop
    const QTextBlock first = doc.firstBlock();
    TtkTokenKind kind = tkUnknown;
    EXPECT_EQ(highlighter.TokenAt(first, 0, &kind)->FriendlyName, QStringLiteral("Identifier"));
    EXPECT_EQ(highlighter.TokenAt(first, 5, &kind)->FriendlyName, QStringLiteral("Reserved Word"));
    EXPECT_EQ(kind, tkKey);
    EXPECT_EQ(highlighter.TokenAt(first, 12, &kind)->FriendlyName, QStringLiteral("Attribute Name"));
    EXPECT_EQ(highlighter.TokenAt(first, 17, &kind)->FriendlyName, QStringLiteral("Attribute Value"));
    EXPECT_EQ(highlighter.TokenAt(first, 3, &kind)->FriendlyName, QStringLiteral("Macro"));

    // The formats reach the layout: input macros have group 3's background, shade 1.
    const QList<QTextLayout::FormatRange> formats = first.layout()->formats();
    bool found = false;
    for (const QTextLayout::FormatRange& r : formats)
        if (r.start == 5 && r.length == 5) {
            EXPECT_EQ(r.format.background().color(), QColor(0xD2, 0xDF, 0xF0));
            EXPECT_EQ(r.format.fontWeight(), QFont::Bold);
            found = true;
        }
    EXPECT_TRUE(found);

    // The third line starts inside the trim macro nested in length: shade 2 of group 8.
    const QTextBlock third = first.next().next();
    EXPECT_EQ(highlighter.TokenAt(third, 0, &kind)->Format.background().color(), QColor(0xE0, 0xD2, 0x6B));
    EXPECT_EQ(highlighter.TokenAt(third, 2, &kind)->Format.background().color(), QColor(0xF0, 0xE1, 0x9A));

    // Editing the second line colours the third again.
    QTextCursor cursor(first.next());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral("}}"));
    QCoreApplication::processEvents();
    EXPECT_EQ(highlighter.TokenAt(first.next().next(), 2, &kind)->FriendlyName, QStringLiteral("Identifier"));

    EXPECT_EQ(TSynVdkMacrosSyn::GetLanguageName(), QStringLiteral("Vondraskellin Macros"));
    EXPECT_EQ(highlighter.GetDefaultAttribute(0)->FriendlyName, QStringLiteral("Comment"));
    EXPECT_EQ(highlighter.GetDefaultAttribute(5), nullptr);
}

namespace {
// Whether every character of [from, from + length) of the block is underlined as a mistake.
bool Marked(const QTextBlock& block, int from, int length)
{
    QList<bool> marked(block.length(), false);
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            for (int i = r.start; i < r.start + r.length && i < marked.size(); ++i)
                marked[i] = true;
    for (int i = from; i < from + length; ++i)
        if (!marked.value(i))
            return false;
    return true;
}
} // namespace

// An unknown command and an "{#" without its "}" are underlined whether the
// text is coloured or not; the brace that closes it, typed lines below,
// takes the mark away, and the highlighter tells what is wrong where.
TEST(MacroHighlighter, MarksWhatTheExpansionCannotRun)
{
    QTextDocument doc;
    doc.documentLayout();
    doc.setPlainText(QStringLiteral("K1 {#frobnicate x} K2 {#date}\n{#trim a\nb"));
    TSynVdkMacrosSyn highlighter(&doc);
    highlighter.SetColoring(false);
    QCoreApplication::processEvents();
    const QTextBlock first = doc.firstBlock();
    EXPECT_TRUE(Marked(first, 3, 12));
    EXPECT_FALSE(Marked(first, 22, 7)) << "a known command";
    EXPECT_TRUE(Marked(first.next(), 0, 6));
    EXPECT_EQ(highlighter.MistakeAt(5), vdkmacro::kUnknownMacroText);
    EXPECT_EQ(highlighter.MistakeAt(first.next().position() + 1), vdkmacro::kUnclosedMacroText);
    EXPECT_EQ(highlighter.MistakeAt(24), 0);

    QTextCursor end(&doc);
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("}"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Marked(doc.firstBlock().next(), 0, 1)) << "closed on the line below";
    EXPECT_EQ(highlighter.MistakeAt(doc.firstBlock().next().position() + 1), 0);
    EXPECT_TRUE(Marked(doc.firstBlock(), 3, 12));

    // Another text in the same editor.
    doc.setPlainText(QStringLiteral("{#date}"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Marked(doc.firstBlock(), 0, 2));
}

// The HTML source page's colours: each span as kind letter and text, and what
// the line leaves open for the next one.
TEST(HtmlSourceSyn, SpansOfALineAndWhatItLeavesOpen)
{
    struct Row {
        QString line;
        int stateIn;
        QString spans;
        int stateOut;
    };
    const Row rows[] = {
        {"<p class=\"x\">Hi &amp; bye</p>", hsText, "T<p Aclass V\"x\" T> E&amp; T</p T>", hsText},
        {"<!-- note --> text", hsText, "C<!-- note -->", hsText},
        {"<!-- open", hsText, "C<!-- open", hsComment},
        {"still --><br/>", hsComment, "Cstill --> T<br T/>", hsText},
        {"<img src='a.png'", hsText, "T<img Asrc V'a.png'", hsTag},
        {"<a title=\"two", hsText, "T<a Atitle V\"two", hsDoubleQuote},
        {"lines\" href=x/y>", hsDoubleQuote, "Vlines\" Ahref Vx/y T>", hsText},
        {"<!DOCTYPE html>", hsText, "T<!DOCTYPE Ahtml T>", hsText},
        {"a < b && c &copy d", hsText, "", hsText},
        {"", hsComment, "", hsComment},
    };
    const char letters[] = "TAVCE";
    for (const Row& r : rows) {
        int state = r.stateIn;
        QStringList got;
        for (const THtmlSpan& s : ScanHtmlLine(r.line, state))
            got << QLatin1Char(letters[int(s.Kind)]) + r.line.mid(s.Start, s.Length);
        EXPECT_EQ(got.join(u' '), r.spans) << r.line.toStdString();
        EXPECT_EQ(state, r.stateOut) << r.line.toStdString();
    }

    // In a document, a comment opened on one line colours the next.
    QTextDocument doc;
    THtmlSourceSyn syn(&doc);
    doc.setPlainText(QStringLiteral("<!-- a\nb -->\n<b>"));
    syn.rehighlight();
    const QTextBlock second = doc.findBlockByNumber(1);
    ASSERT_FALSE(second.layout()->formats().isEmpty());
    EXPECT_TRUE(second.layout()->formats().first().format.fontItalic());
    EXPECT_EQ(doc.findBlockByNumber(2).userState(), hsText);
}
