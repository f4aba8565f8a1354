/*
 * Types text character by character into a matcher surrounded by fakes and checks what it decides,
 * which nodes it posts or shows, and what state it leaves. Most tests build an Engine, fill it
 * with the Library's abbreviations and feed it through type or key. Results are read from
 * LastDecision, the recorded actions and the matcher's state. Posted messages are just recorded,
 * so a test that needs their effect calls the handler itself, and the undo and typing-on tests set
 * by hand the state an insertion would leave.
 */
#include "MatchFakes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <functional>

using namespace matchtest;
using vdk::TMatchDecision;

namespace {

// The library every matching row runs against.
struct Library {
    FakeNode *mfg, *btw, *caseAb, *refine, *timedA, *timedB, *dupA, *dupB, *folder, *confirm, *word, *report, *letters, *phone;
    // Keeps plain pointers to the nodes that e hands out, so the Engine has to be built first and
    // outlive the Library.
    explicit Library(Engine& e)
    {
        mfg = e.add("mfg");                                        // standard on both sides: needs a delimiter
        btw = e.add("btw", {.right = 0});                          // expands at once
        caseAb = e.add("Ab", {.right = 0, .caseSensitive = true});
        // Found by its first letters as well: the table expects xad to insert it, while xa is
        // below the minimum length.
        refine = e.add("xadz", {.right = 11});
        // Two nodes on one key can mean a popup, as with dup below. These two differ in
        // timingType, and the table expects both to be posted instead.
        timedA = e.add("tt", {.right = 0, .timingEnabled = true, .timingType = 0});
        timedB = e.add("tt", {.right = 0, .timingEnabled = true, .timingType = 1});
        // These differ in spelling alone, and without caseSensitive both answer to Dup, which
        // makes the popup the expected result.
        dupA = e.add("dup", {.right = 0});
        dupB = e.add("DUP", {.right = 0});
        folder = e.add("fld", {.right = 0, .folder = true});
        confirm = e.add("cnf", {.right = 0, .autoPaste = false});
        word = e.add("wd", {.right = 0, .allowedApp = "winword.exe"});
        report = e.add("rp", {.right = 0, .allowedTitle = "*Report*"});
        letters = e.add("qq", {.left = 3, .right = 0});              // only after a letter
        phone = e.addRegEx("\\d{3}-\\d{4}$");
    }
};

struct MatchRow {
    const char* name;
    QString typed;
    TMatchDecision decision;
    // A function and not a list, because each row gets its own Library and the nodes do not exist
    // while the table is being built.
    std::function<std::vector<FakeNode*>(Library&)> items;  // posted or shown, in order
    QString app = QStringLiteral("gedit");
    QString caption = QStringLiteral("Untitled - Editor");
    // Rows are filled by position, so one that needs a later field has to write the earlier ones
    // out: a declined list comes after {}, {} for the prefix and the allowed list.
    QChar prefix = QChar();
    QString allowedApps{}, declinedApps{};
};

std::vector<FakeNode*> none(Library&) { return {}; }

} // namespace

TEST(AutotextMatcher, MatchingTable)
{
    // Where nodes share a key, the expected order is the later added first: dupB before dupA,
    // timedB before timedA. In the typed texts \b is Backspace and \x7f Ctrl+Backspace, so mfx\bg
    // and a blank leave mfg with its delimiter.
    const MatchRow rows[] = {
        // Boundaries after the abbreviation.
        {"delimiter typed after mfg", "mfg ", TMatchDecision::Insert, [](Library& l) { return std::vector{l.mfg}; }},
        {"mfg alone waits for its delimiter", "mfg", TMatchDecision::WaitDelimiter, [](Library& l) { return std::vector{l.mfg}; }},
        {"a letter is no delimiter", "mfgx", TMatchDecision::NoMatch, none},
        {"no-delimiter mode expands at once", "btw", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; }},
        {"no-delimiter mode refuses a following blank", "btw ", TMatchDecision::NoMatch, none},
        // Boundaries before.
        {"start of the text counts as a boundary", "btw", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; }},
        {"a blank before", "so btw", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; }},
        {"a letter before", "xbtw", TMatchDecision::NoMatch, none},
        {"letters mode needs a letter before", "a qq", TMatchDecision::NoMatch, none},
        {"letters mode after a letter", "aqq", TMatchDecision::Insert, [](Library& l) { return std::vector{l.letters}; }},
        // Case.
        {"case-insensitive key, any case typed", "BTW", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; }},
        {"case-sensitive key typed exactly", "Ab", TMatchDecision::Insert, [](Library& l) { return std::vector{l.caseAb}; }},
        {"case-sensitive key typed otherwise", "ab", TMatchDecision::NoMatch, none},
        {"two spellings of one key open the popup", "Dup", TMatchDecision::Popup,
         [](Library& l) { return std::vector{l.dupB, l.dupA}; }},
        // Refine items are looked up by prefix from MinRefineLength on.
        {"refine prefix of three", "xad", TMatchDecision::Insert, [](Library& l) { return std::vector{l.refine}; }},
        {"refine prefix of two is too short", "xa", TMatchDecision::NoMatch, none},
        // What follows a match.
        {"two timed phrases of different kinds are both posted", "tt", TMatchDecision::Insert,
         [](Library& l) { return std::vector{l.timedB, l.timedA}; }},
        {"a folder opens the popup", "fld", TMatchDecision::Popup, [](Library& l) { return std::vector{l.folder}; }},
        {"a phrase without auto-paste opens the popup", "cnf", TMatchDecision::Popup,
         [](Library& l) { return std::vector{l.confirm}; }},
        {"regular expression", "call 555-1234", TMatchDecision::Insert, [](Library& l) { return std::vector{l.phone}; }},
        // Backspace in the mirror.
        {"corrected by backspace", "mfx\bg ", TMatchDecision::Insert, [](Library& l) { return std::vector{l.mfg}; }},
        {"backspace takes the delimiter back", "mfg \b", TMatchDecision::WaitDelimiter,
         [](Library& l) { return std::vector{l.mfg}; }},
        {"ctrl-backspace empties the text", "btw\x7f", TMatchDecision::NoMatch, none},
        // Global prefix.
        {"prefix typed", ";mfg ", TMatchDecision::Insert, [](Library& l) { return std::vector{l.mfg}; }, "gedit", "", u';'},
        {"prefix missing", "mfg ", TMatchDecision::NoMatch, none, "gedit", "", u';'},
        {"prefix missing after blanks", "  mfg ", TMatchDecision::NoMatch, none, "gedit", "", u';'},
        {"prefix after a blank", "so ;btw", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; }, "gedit", "", u';'},
        {"prefix after a letter", "x;btw", TMatchDecision::NoMatch, none, "gedit", "", u';'},
        // Application restrictions: the node's own list, Windows-style and Linux entries.
        {"node allowed in its program (Windows-style entry)", "wd", TMatchDecision::Insert,
         [](Library& l) { return std::vector{l.word}; }, "winword"},
        {"node refused elsewhere", "wd", TMatchDecision::NoMatch, none, "gedit"},
        {"node allowed under its window title", "rp", TMatchDecision::Insert,
         [](Library& l) { return std::vector{l.report}; }, "gedit", "Q3 Report - Editor"},
        {"node refused under another title", "rp", TMatchDecision::NoMatch, none, "gedit", "Notes - Editor"},
        {"declined program", "btw", TMatchDecision::NoMatch, none, "keepassxc", "Passwords", {}, {}, "keepassxc"},
        {"declined by a Windows-style entry", "btw", TMatchDecision::NoMatch, none, "winword", "Doc", {}, {}, "WINWORD.EXE"},
        {"declined only with a matching title", "btw", TMatchDecision::NoMatch, none, "firefox", "My Bank - Firefox", {}, {},
         "firefox \"*Bank*\""},
        {"other titles of that program are fine", "btw", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; },
         "firefox", "News - Firefox", {}, {}, "firefox \"*Bank*\""},
        {"title pattern for every program", "btw", TMatchDecision::NoMatch, none, "gedit", "secret notes", {}, {},
         "\"secret*\""},
        {"allowed list admits its programs", "btw", TMatchDecision::Insert, [](Library& l) { return std::vector{l.btw}; },
         "gedit", "x", {}, "gedit|kate"},
        {"allowed list refuses others", "btw", TMatchDecision::NoMatch, none, "vim", "x", {}, "gedit|kate"},
        {"unknown program still meets title rules for every program", "btw", TMatchDecision::NoMatch, none, "",
         "secret notes", {}, {}, "\"secret*\""},
        {"unknown program is not among allowed programs", "btw", TMatchDecision::NoMatch, none, "", "x", {}, "gedit"},
    };
    for (const MatchRow& row : rows) {
        Engine e;
        Library lib(e);
        e.host.Exe = row.app;
        e.matcherHost.Caption = row.caption;
        // A null QChar means no prefix is asked for, as in the rows that match a bare
        // abbreviation.
        e.matcher.glbAutotextPrefix = row.prefix;
        e.matcher.SetGlobalAppLists(row.allowedApps, row.declinedApps);
        // What the last character brought.
        e.type(row.typed.chopped(1));
        // The characters before the last can post too: in "mfg " the g already posts a
        // WM_DELIMITERPHRASE for mfg. Without clearing, mfg would be listed twice.
        e.actions.posts.clear();
        e.actions.shown.clear();
        e.type(row.typed.right(1));
        EXPECT_EQ(int(e.matcher.LastDecision()), int(row.decision)) << row.name;
        std::vector<FakeNode*> got;
        for (const Post& p : e.actions.posts)
            if (p.msg == vdk::WM_EXECPHRASE || p.msg == vdk::WM_DELIMITERPHRASE)
                got.push_back(p.item);
        for (FakeNode* n : e.actions.shown)
            got.push_back(n);
        EXPECT_EQ(got, row.items(lib)) << row.name;
    }
}

// The title is a round trip to the window server on every key: it is read only
// when a program rule could use it.
TEST(AutotextMatcher, WindowTitleReadOnlyForProgramRules)
{
    const struct {
        const char* name;
        QString typed;
        QString declinedApps;
        // btw has no rule of its own, so the title stays unread even though the Library holds
        // other nodes with rules. The text "so" matches nothing, yet a global list is enough to
        // cause a read.
        bool read;
    } rows[] = {
        {"plain keys and a trigger without rules", "so btw", {}, false},
        {"a node with a title rule", "rp", {}, true},
        {"a global program list", "so", "keepassxc", true},
    };
    for (const auto& row : rows) {
        Engine e;
        Library lib(e);
        e.matcher.SetGlobalAppLists({}, row.declinedApps);
        e.type(row.typed);
        EXPECT_EQ(e.matcherHost.CaptionReads > 0, row.read) << row.name;
    }
}

TEST(AutotextMatcher, CandidatesCarryWhatWasTyped)
{
    Engine e;
    Library lib(e);
    e.matcher.glbAutotextPrefix = u';';
    std::vector<FakeNode*> list;
    FakeNode* delim = nullptr;
    // The length counts the prefix; the boundary characters are those around prefix and key.
    EXPECT_EQ(e.matcher.FindAutotextCandidates(list, u"(;MFG.", "gedit", "", true, delim), 5);
    ASSERT_EQ(list, std::vector{lib.mfg});
    // The text had MFG, but what is kept is mfg. The prefix noted next is the bracket in front of
    // the semicolon, not the semicolon itself.
    EXPECT_EQ(lib.mfg->LastExecAutotext, "mfg");
    EXPECT_EQ(lib.mfg->LastExecPrefix, "(");
    EXPECT_EQ(lib.mfg->LastExecPostfix, ".");
    // delim has to stay null: the full stop has already ended the abbreviation, so nothing is left
    // waiting.
    EXPECT_EQ(delim, nullptr);
}

TEST(AutotextMatcher, RegExResultsComeFirstAndEachItemOnce)
{
    Engine e;
    // left = 1 lets the key match although a digit stands before it: in 1255 the 55 follows a 2.
    FakeNode* abbrev = e.add("55", {.left = 1, .right = 0});
    FakeNode* digits = e.addRegEx("\\d+$");
    // This pattern begins with 5, which sorts before the backslash of \d+$. The registry therefore
    // holds it first, and taking results from the last puts digits ahead of it.
    FakeNode* twice = e.addRegEx("5{2}$");
    std::vector<FakeNode*> list;
    FakeNode* delim = nullptr;
    // 4 is the length of the longest find, 1255; the other two cover just 55.
    EXPECT_EQ(e.matcher.FindAutotextCandidates(list, u"a 1255", "", "", true, delim), 4);
    // Registry order is by pattern; its results are taken from the last.
    EXPECT_EQ(list, (std::vector{digits, twice, abbrev}));
    EXPECT_EQ(digits->LastExecAutotext, "1255");
}

TEST(AutotextMatcher, BadAndSlowPatternsDoNotStopOthers)
{
    Engine e;
    QStringList refused;
    // Set before any pattern is added, since refused is checked before the first character is
    // typed.
    e.regExList.OnInvalidPattern = [&](FakeNode*, const QString& pattern, const QString&) { refused << pattern; };
    e.addRegEx("(unclosed");
    e.addRegEx("(a+)+$");  // backtracks catastrophically without a match limit
    FakeNode* ok = e.addRegEx("b$");
    EXPECT_EQ(refused, QStringList{"(unclosed"});
    EXPECT_EQ(e.regExList.Count(), 2);
    // The last b is the hard part: (a+)+$ can no longer match, but the run of a's can be split in
    // a huge number of ways before that is known. The b$ phrase can be found in reasonable time
    // only if that search is cut short.
    e.type("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab");
    ASSERT_EQ(e.matcher.LastDecision(), TMatchDecision::Insert);
    // While nothing but a's had been typed the slow pattern could match and post as well, so the
    // newest post is the one to look at.
    EXPECT_EQ(e.actions.posts.back().item, ok);
}

TEST(AutotextMatcher, DelimiterHintNeedsQuiet)
{
    Engine e;
    Library lib(e);
    e.type("mfg");
    ASSERT_EQ(e.actions.count(vdk::WM_DELIMITERPHRASE), 1);
    // The hint is tied to this count of user actions. The posted message is just recorded, so the
    // test delivers it by calling WMDelimiterPhrase with the count.
    const int postedAt = e.mirror.fUserActionsCount;
    e.matcher.WMDelimiterPhrase(postedAt);
    ASSERT_TRUE(vdktest::waitFor([&] { return !e.actions.balloons.empty(); }));
    EXPECT_TRUE(e.actions.balloons[0].contains("mfg"));
    // Any further action makes a pending hint die.
    e.matcher.WMDelimiterPhrase(postedAt);
    // Raises the action count, so the hint pending from the call above and the one asked for with
    // the old count below are both out of date.
    e.type("x");
    e.actions.balloons.clear();
    e.matcher.WMDelimiterPhrase(postedAt);
    // A hint posted now, after the typing, is the one that shows; the stale ones,
    // due no later, have shown nothing.
    e.matcher.WMDelimiterPhrase(e.mirror.fUserActionsCount);
    ASSERT_TRUE(vdktest::waitFor([&] { return !e.actions.balloons.empty(); }));
    EXPECT_EQ(e.actions.balloons.size(), 1u);
}

TEST(AutotextMatcher, EnterHeldBackIsGivenBackWithoutMatch)
{
    Engine e;
    Library lib(e);
    e.matcherHost.HoldEnter = true;
    e.type("hello\r");
    // No phrase took the Enter, so the key is sent on to the target; 13 is its key code.
    EXPECT_EQ(e.actions.replayed, std::vector<quint8>{13});
    e.type("mfg\r");  // Enter is the delimiter here: the match takes it
    EXPECT_EQ(e.actions.replayed.size(), 1u);
    EXPECT_EQ(e.matcher.LastDecision(), TMatchDecision::Insert);
    EXPECT_FALSE(e.matcher.state().EnterReachedTarget);
    // An Enter the hook could not hold is in the target: the insertion removes it too.
    e.matcherHost.HoldEnter = false;
    e.type("mfg\r");
    EXPECT_EQ(e.matcher.LastDecision(), TMatchDecision::Insert);
    EXPECT_TRUE(e.matcher.state().EnterReachedTarget);
    // A match ended by a blank clears the flag that the previous one left set.
    e.type("mfg ");
    EXPECT_FALSE(e.matcher.state().EnterReachedTarget);
}

TEST(AutotextMatcher, PopupLosesItsPhrasesAfterTooManyCharacters)
{
    Engine e;
    Library lib(e);
    e.type("fld");
    ASSERT_TRUE(e.actions.popupVisible);
    e.matcher.state().PopupMode = 1;
    // Exactly three characters still keep the phrases, so the limit is inclusive.
    e.type("abc");
    EXPECT_TRUE(e.actions.popupItems);
    e.type("d");  // the fourth character with MaxCharsAfterPopup 3
    EXPECT_FALSE(e.actions.popupItems);
    EXPECT_FALSE(e.actions.popupVisible);
}

namespace {

struct UndoRow {
    const char* name;
    int written;
    QString typedAfter;
    int backspaceThatSkips;  // 0: never within 10
};

} // namespace

// The rows fit one rule: one Backspace fewer than was written, but at least 1 and at most 5, plus
// one for each character typed since. Six written with xy behind them needs 5 + 2 = 7.
TEST(AutotextMatcher, UndoDetectionTable)
{
    const UndoRow rows[] = {
        {"six written, five backspaces", 6, "", 5},
        {"two typed first take two more", 6, "xy", 7},
        {"two written, one backspace", 2, "", 1},
        {"one written, one backspace", 1, "", 1},
        {"long expansions need five", 40, "", 5},
    };
    for (const UndoRow& row : rows) {
        Engine e;
        Library lib(e);
        e.type("btw");
        // Stands for the insertion, which does not run in this test: it tells the state which
        // phrase was expanded and how many characters were written.
        e.matcher.state().ExpansionWritten(lib.btw, row.written);
        e.type(row.typedAfter);
        int skippedAt = 0;
        // Stops at the first Backspace that sets the skip, so i is the count that was needed and
        // the notice can be expected exactly once.
        for (int i = 1; i <= 10 && !skippedAt; ++i) {
            e.type("\b");
            if (lib.btw->SkipAutotext())
                skippedAt = i;
        }
        EXPECT_EQ(skippedAt, row.backspaceThatSkips) << row.name;
        EXPECT_EQ(e.actions.count(vdk::WM_AUTOSKIPNOTICE), skippedAt ? 1 : 0) << row.name;
    }
}

TEST(AutotextMatcher, UndoByKeysAndImmunity)
{
    {
        Engine e;
        Library lib(e);
        e.type("btw");
        e.matcher.state().ExpansionWritten(lib.btw, 10);
        e.key(90, mods(false, true));  // Ctrl+Z
        EXPECT_TRUE(lib.btw->SkipAutotext());
        // LastAutotext supplies the name shown in the balloon, and the notice is delivered by hand
        // because posts are just recorded.
        e.matcher.state().LastAutotext = "btw";
        e.matcher.WMAutoSkipNotice();
        ASSERT_EQ(e.actions.balloons.size(), 1u);
        EXPECT_TRUE(e.actions.balloons[0].contains("btw"));
        // A phrase that skips its autotext does not match again on Backspace.
        e.type("btw!\b");
        EXPECT_EQ(e.matcher.LastDecision(), TMatchDecision::NoMatch);
    }
    {
        Engine e;
        Library lib(e);
        e.matcher.state().ExpansionWritten(lib.btw, 10);
        // Fourteen characters, the first blank included. After that the phrase is immune, and the
        // Ctrl+Z below no longer counts against it.
        e.type(" more than ten");  // beyond maxUnwantedChars the expansion counts as accepted
        EXPECT_TRUE(lib.btw->Imune());
        e.key(90, mods(false, true));
        EXPECT_FALSE(lib.btw->SkipAutotext());
    }
    {
        Engine e;
        Library lib(e);
        e.matcher.fdoAutoSkip = false;
        e.matcher.state().ExpansionWritten(lib.btw, 3);
        // Takes back all three characters written, and the phrase still stays in use, because
        // fdoAutoSkip is off.
        e.type("\b\b\b");
        EXPECT_FALSE(lib.btw->SkipAutotext());
    }
}

// Keys typed on while a found expansion waits for its insertion reached the
// target behind the abbreviation: they are kept in order, unmatched, and the
// record stays as the match saw it. Anything that may have moved the caret is
// noted instead.
TEST(AutotextMatcher, KeysTypedOnBehindAPostedExpansionAreKeptNotMatched)
{
    // Windows virtual-key codes. The enum is unscoped so that its names convert to the key
    // argument without a cast.
    enum : quint16 { Left = 37, Del = 46, V = 86 };
    struct Row {
        const char* name;
        std::function<void(Engine&)> on;
        QString typedOn;
        bool caretMoved;
    };
    // In a\b\b the first Backspace removes the a; the second finds nothing typed on and reaches
    // the delimiter of the match, which counts as a caret move. Enter is not kept as text: a,
    // Enter, b leaves ab with the flag set.
    const Row rows[] = {
        {"text, an abbreviation among it", [](Engine& e) { e.type("and mfg "); }, "and mfg ", false},
        {"backspace over what was typed on", [](Engine& e) { e.type("an\bd"); }, "ad", false},
        {"backspace over the delimiter", [](Engine& e) { e.type("a\b\b"); }, "", true},
        {"enter", [](Engine& e) { e.type("a\rb"); }, "ab", true},
        {"a cursor key", [](Engine& e) { e.type("a"); e.key(Left); e.type("b"); }, "ab", true},
        {"delete", [](Engine& e) { e.key(Del); }, "", true},
        {"a paste", [](Engine& e) { e.key(V, mods(false, true)); }, "", true},
        {"a click", [](Engine& e) { e.mirror.MouseDown(0); }, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Engine e;
        Library lib(e);
        e.type("so mfg ");
        ASSERT_EQ(e.matcher.LastDecision(), TMatchDecision::Insert);
        const size_t posts = e.actions.posts.size();
        e.matcher.state().TypingOn = true; // as the insertion does on the post
        r.on(e);
        EXPECT_EQ(e.actions.posts.size(), posts) << "nothing typed on is matched";
        EXPECT_EQ(e.rec().Text, QStringLiteral("so mfg "));
        // Seven characters: so, blank, mfg, blank. Text and caret stay where the match left them,
        // whatever was typed on.
        EXPECT_EQ(e.rec().Pos, 7);
        EXPECT_EQ(e.matcher.state().TypedOn, r.typedOn);
        EXPECT_EQ(e.matcher.state().TypedOnCaretMoved, r.caretMoved);
    }
    // Closed, the mirror and the matcher go on as before.
    Engine e;
    Library lib(e);
    e.type("btw ");
    e.type("a");
    e.key(Left);
    // With TypingOn off, the fifth character is recorded and Left steps back to 4.
    EXPECT_EQ(e.rec().Pos, 4);
    EXPECT_FALSE(e.matcher.state().TypedOnCaretMoved);
}

TEST(AutotextMatcher, SkippedWhileBusyOrWithoutTarget)
{
    Engine e;
    Library lib(e);
    e.matcherHost.Paused = true;
    e.type("btw");
    EXPECT_EQ(e.matcher.LastDecision(), TMatchDecision::Skipped);
    // While paused the characters are not just left unmatched, they are not recorded either.
    EXPECT_TRUE(e.rec().Text.isEmpty());
    // This host keeps its default Target, unlike the one in FeedsTheAutoLearnEngine, which sets 3;
    // the mirror thus has no target to record for.
    vdk::TFakeMirrorHost host;
    vdk::TTypedTextMirror lone(host);
    TAbbrevRegistry<FakeNode> list;
    TRegExRegistry<FakeNode> regex;
    RecordingActions actions;
    vdk::TNullAutoLearn learn;
    vdk::TFakeMatcherHost matcherHost;
    vdk::TAutotextMatcher<FakeNode> m(lone, list, regex, actions, learn, matcherHost);
    m.ProcChar(u'a', 65, 0);
    EXPECT_EQ(m.LastDecision(), TMatchDecision::Skipped);
}

TEST(AutotextMatcher, OnDemandLookups)
{
    Engine e;
    Library lib(e);
    bool isFolder = false;
    // True for a key with several phrases, and for a folder further down; btw, a single phrase,
    // gives false.
    EXPECT_TRUE(e.matcher.IsRandomInsertAutotext("dup", isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(e.matcher.IsRandomInsertAutotext("FLD", isFolder));
    EXPECT_TRUE(isFolder);
    EXPECT_FALSE(e.matcher.IsRandomInsertAutotext("btw", isFolder));
    e.type("so btw");
    // Typing so btw has already posted btw once, so the list is emptied to count the post of
    // ExpandTypedAutotext alone.
    e.actions.posts.clear();
    EXPECT_TRUE(e.matcher.ExpandTypedAutotext());
    ASSERT_EQ(e.actions.posts.size(), 1u);
    EXPECT_EQ(e.actions.posts[0].item, lib.btw);
    EXPECT_EQ(e.matcher.state().LastText, "so btw");
}

namespace {

// An auto-learn engine that writes down what it was asked.
struct RecordingLearn : vdk::TAutoLearnHooks {
    QStringList calls;
    QStringList suggestions;
    bool appRules = false;
    bool Active() const override { return true; }
    bool ActiveInApp(const QString&, const QString&) const override { return true; }
    bool HasAppRules() const override { return appRules; }
    void CountChar() override {}
    void SkipMeasure() override {}
    void RemoveLastWord(bool) override { calls << "remove"; }
    void LearnWord(const QString& word, bool) override { calls << "learn " + word; }
    void UpdateWords(const QStringList& words) override { calls << "update " + words.join('|'); }
    int GetSentenceLength() const override { return 2; }
    void FinishAutoLearnSentence(vdk::AutoWordRec*, bool learn) override { calls << (learn ? "finish learn" : "finish"); }
    int FetchSuggestions(const QString&, QStringList&) override { return 0; }
    // Adds to the caller's list, so the matcher sees whatever the test has put into suggestions,
    // for any typed part.
    void GetLearnedTextPart(const QString& part, QStringList& list) override
    {
        calls << "part " + part;
        list << suggestions;
    }
    bool GetLearnedTextWord(const QString& word, QStringList&, bool) override
    {
        calls << "word " + word;
        return true;
    }
    void SetSuggestionMissCount(int) override {}
    int SuggestionMissCount() const override { return 0; }
    void LearnInsertedText(const QString&) override {}
    QString TakeSuggestionTypedPart() override { return {}; }
    void FetchContinuations(QStringList&, bool) override {}
    void SuggestionsOffered() override {}
    void SuggestionAccepted(const QString&) override {}
    void SwitchDictionary(const QString&, bool) override {}
};

struct LearnSuggestions : RecordingActions {
    QStringList shownSuggestions;
    void ShowSuggestions(const QStringList& list) override { shownSuggestions = list; }
};

} // namespace

TEST(AutotextMatcher, FeedsTheAutoLearnEngine)
{
    // Wired by hand because the test needs its own learning engine and actions. The target must be
    // set, or the characters would be skipped.
    vdk::TFakeMirrorHost host;
    host.Target = 3;
    host.Exe = QStringLiteral("gedit");
    vdk::TTypedTextMirror mirror(host);
    TAbbrevRegistry<FakeNode> autoList;
    TRegExRegistry<FakeNode> regExList;
    LearnSuggestions actions;
    RecordingLearn learn;
    vdk::TFakeMatcherHost matcherHost;
    vdk::TAutotextMatcher<FakeNode> matcher(mirror, autoList, regExList, actions, learn, matcherHost);
    const auto type = [&](const QString& text) {
        for (QChar c : text)
            matcher.ProcChar(c, Engine::VirtualKeyOf(c), 0);
    };
    type("ab ");
    // Each letter asks with the part typed so far; the blank ends the word and asks for it with
    // the blank included.
    EXPECT_EQ(learn.calls, (QStringList{"part a", "part ab", "word ab "}));
    learn.calls.clear();
    type("\b");  // Backspace over the blank takes the word back
    EXPECT_EQ(learn.calls.first(), "remove") << learn.calls.join(", ").toStdString();
    learn.calls.clear();
    type(" cd. ");
    // The full stop belongs to the learned word, and the blank after it closes the sentence, which
    // is why finish comes last.
    EXPECT_TRUE(learn.calls.contains("learn cd.")) << learn.calls.join(", ").toStdString();
    EXPECT_EQ(learn.calls.last(), "finish learn");
    learn.suggestions = QStringList{"efficient"};
    type("ef");
    EXPECT_EQ(actions.shownSuggestions, QStringList{"efficient"});
    // Learning asks for the window's title (a round trip per key) only when its program lists could use it.
    EXPECT_EQ(matcherHost.CaptionReads, 0);
    learn.appRules = true;
    type("g");
    // The count was still 0 at the check above, so any read comes from the g typed with appRules
    // on.
    EXPECT_GT(matcherHost.CaptionReads, 0);
}
