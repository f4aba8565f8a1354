// The command table, name lookups, the dispatcher and its per-insertion state.
#include "macros/MacroCommandTable.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "macros/MacroHandlers.h"

#include <QSet>
#include <gtest/gtest.h>
#include <ostream>

// The text is converted to UTF-8, so names with umlauts stay readable on a UTF-8 terminal.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

namespace {

// Answers message boxes from a script and records what it was asked.
class TScriptedDialogs : public IMacroDialogs {
public:
    // The button id that each box returns; a test sets it before the macro runs.
    int Answer = idOk;
    QString LastText, LastCaption;
    // Starts at a value other than 0, so a box that was never shown is not mistaken for one with
    // no flags set.
    unsigned LastFlags = 0xFFFF;
    int Calls = 0;
    // Returns at once without opening a window, so the tests run unattended.
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override
    {
        ++Calls;
        LastText = text;
        LastCaption = caption;
        LastFlags = flags;
        return Answer;
    }
};

} // namespace

// Walks the whole table and checks the rules that lookups and the dispatcher rely on: one gap,
// lower-case names without duplicates, and a handler exactly where the dispatcher needs one.
TEST(MacroCommandTable, HoldsEightySevenCommandsWithUniqueNames)
{
    QSet<QString> names;
    int commands = 0;
    for (int i = 0; i < kMacroCommandCount; ++i) {
        const TMacroCommand* row = MacroCommandAt(i);
        // The gap keeps its index, so the indexes after it do not move; callers have to expect a
        // null row here.
        if (i == kUnusedCommandIndex) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        // A fatal check, because the lines below dereference the row.
        ASSERT_NE(row, nullptr) << i;
        ++commands;
        const QString name = QString::fromUtf16(row->Name);
        // GetMacroName lowers the typed keyword, so a table name with a capital letter could not
        // match it.
        EXPECT_EQ(name, name.toLower()) << i;
        EXPECT_NE(row->Kind, mtNone) << i;
        EXPECT_TRUE(QString::fromUtf16(row->Usage).startsWith(u"{#")) << i;
        // Both of these rows have an empty name and stand for a group of keys or buttons with name
        // lists of their own. They must leave the loop before the duplicate check, where the
        // second empty name would fail.
        if (i == kSimKeyCommandIndex || i == kMouseButtonCommandIndex) {
            EXPECT_TRUE(name.isEmpty()) << i;
            continue;
        }
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        // Exactly the kinds the expansion loop runs through the dispatcher carry a handler.
        const bool dispatched = row->Kind == mtValue || row->Kind == mtAction || row->Kind == mtLoop;
        EXPECT_EQ(row->Handler != nullptr, dispatched) << name.toStdString();
    }
    // With the single gap this also fixes kMacroCommandCount at 88.
    EXPECT_EQ(commands, 87);
    EXPECT_EQ(MacroKeyNames.size(), 59u);
    EXPECT_EQ(MacroMouseButtonNames.size(), 3u);
    // DECIMAL must not be sent as its scan code, which is Delete's.
    EXPECT_EQ(MacroKeyVirtualCodes[static_cast<size_t>(FindMacroKeyName(u"decimal"_qs))], 0x6E);
}

// Compares the two lookups on the same text. An index of -1 does not mean that the text is
// unknown: phrase and var have no table row but are still mtInsert. Only mtNone marks an unknown
// keyword.
TEST(MacroCommandTable, NameLookups)
{
    struct Row {
        const char* text;
        int index;           // FindMacroCommand of the keyword
        TVdkMacroType kind;  // GetMacroKind of the whole text
    };
    // The keys share one row, so enter, Enter and CTRL all give index 40, and so does empty text.
    // Mouse buttons are mtSimKey as well, yet the command lookup gives -1 for them.
    const Row rows[] = {
        {"datetime", 11, mtValue},
        {"DateTime -f yyyy", 11, mtValue},
        {"enter", 40, mtSimKey},
        {"Enter", 40, mtSimKey},
        {"CTRL -chars v", 40, mtSimKey},
        {"", 40, mtSimKey},
        {"LEFTMOUSEBUTTON", -1, mtSimKey},
        {"email -to x", 6, mtAction},
        {"phrase abc", -1, mtInsert},
        {"var x", -1, mtInsert},
        {"vdkversion", 60, mtValue},
        {"msgbox -text hi", 15, mtInsert},
        {"form -text a", 41, mtFormElement},
        {"nosuchthing", -1, mtNone},
    };
    for (const Row& r : rows) {
        const QString text = QString::fromLatin1(r.text);
        // The index lookup needs the bare keyword, so GetMacroName cuts off the arguments first;
        // GetMacroKind takes the whole text.
        EXPECT_EQ(FindMacroCommand(GetMacroName(text)), r.index) << r.text;
        EXPECT_EQ(GetMacroKind(text), r.kind) << r.text;
    }
}

TEST(MacroCommandTable, IndexLookups)
{
    EXPECT_EQ(GetMacroName(u"Date -f dd"_qs), u"date"_qs);
    EXPECT_EQ(GetMacroParams(u"Date -f dd"_qs), u"-f dd"_qs);
    EXPECT_EQ(GetMacroParams(u"date"_qs), QString());
    // Only the one blank after the keyword is removed. A second blank belongs to the argument,
    // which matters for commands that work on the exact text.
    EXPECT_EQ(GetMacroParams(u"date  two"_qs), u" two"_qs);
    EXPECT_EQ(GetMacroCaptionId(0), 1120);
    // Caption ids are not a base plus the index: index 0 gives 1120 but index 87 gives 1887.
    // Indexes outside the table give -1, and so does 62 inside it.
    EXPECT_EQ(GetMacroCaptionId(87), 1887);
    EXPECT_EQ(GetMacroCaptionId(62), -1);
    EXPECT_EQ(GetMacroCaptionId(88), -1);
    EXPECT_EQ(GetMacroCaptionId(-1), -1);
    // The second argument lets hidden commands such as 27 through, but it does not bring back 62.
    EXPECT_FALSE(IsMacroInMenu(27));
    EXPECT_TRUE(IsMacroInMenu(27, true));
    EXPECT_FALSE(IsMacroInMenu(62, true));
    EXPECT_TRUE(IsMacroInMenu(11));
    // The second argument is a bit mask with one bit for each macro kind, so a kind has to be
    // shifted into place before the call.
    EXPECT_TRUE(IsMacroSubmenuAllowed(1199, 1u << mtAction));
    EXPECT_FALSE(IsMacroSubmenuAllowed(1624, 1u << mtValue));
    EXPECT_FALSE(IsMacroSubmenuAllowed(1600, 1u << mtValue));
    EXPECT_TRUE(IsMacroSubmenuAllowed(1622, 1u << mtInsert));
    EXPECT_TRUE(IsMacroSubmenuAllowed(1234, 0));
    EXPECT_EQ(GetMacroImageIndex(0), 4);
    EXPECT_EQ(GetMacroImageIndex(1), -1);
    EXPECT_EQ(GetMacroSubmenuImageIndex(1198), 6);
    EXPECT_EQ(GetMacroSubmenuImageIndex(1600), 5);
    EXPECT_EQ(GetMacroSubmenuImageIndex(1), -1);
    EXPECT_EQ(GetLdapAttributeCount(), 8);
    EXPECT_EQ(GetLdapAttribute(1), u"mail"_qs);
    // The last attribute has a caption but an empty name, so an empty name does not mark the end
    // of the list; the count does.
    EXPECT_EQ(GetLdapAttribute(7), QString());
    EXPECT_EQ(GetLdapAttribute(8), QString());
    EXPECT_EQ(GetLdapCaptionId(7), 2007);
    EXPECT_EQ(GetLdapCaptionId(8), -1);
    // Stands in for the text lookup and returns the id itself, so the filters below show which
    // texts are joined and in what order. The unary plus turns the lambda into a plain function
    // pointer, which works only while it captures nothing.
    auto number = [](int n) { return QString::number(n); };
    EXPECT_EQ(GetMacroFileFilter(27, u"keep"_qs, +number), u"2070|2077"_qs);
    EXPECT_EQ(GetMacroFileFilter(76, u"keep"_qs, +number), u"2077|2070|2071|2072|2079|2073|2074"_qs);
    // A command without a filter of its own gives back the caller's default.
    EXPECT_EQ(GetMacroFileFilter(11, u"keep"_qs, +number), u"keep"_qs);
    EXPECT_TRUE(IsInteractiveMacro(u"Input"_qs));
    EXPECT_TRUE(IsInteractiveMacro(u"calendar"_qs));
    EXPECT_FALSE(IsInteractiveMacro(u"calc"_qs));
}

TEST(MacroEngine, DispatchOutcomes)
{
    // One engine serves all rows on purpose: textfile runs right after calendar and has to report
    // meNone, so the cancelled state of the previous command must be cleared.
    TMacroEngine engine;
    struct Row {
        const char* text;
        bool ok;
        int error;
        const char* result; // null: not checked
    };
    // In the fourth row one blank separates the keyword and the remaining " ab " has 4 characters.
    // Keys, mouse buttons, phrases and inserts are valid macros, but the dispatcher does not run
    // them and reports them as failed.
    const Row rows[] = {
        {"length abc", true, 0, "3"},
        {"LENGTH abc", true, 0, "3"},
        {"length", true, 0, "0"},
        {"length  ab ", true, 0, "4"},           // the argument is not trimmed
        {"enter", false, meCommandFailed, nullptr},
        {"LEFTMOUSEBUTTON", false, meCommandFailed, nullptr},
        {"phrase abc", false, meCommandFailed, nullptr},
        {"insert abc", false, meCommandFailed, nullptr},
        {"nosuchcommand x", false, meCommandFailed, nullptr},
        {"calendar", false, meCancelled, nullptr}, // no window to ask with counts as cancelled
        {"textfile /nonexistent/x", false, meNone, nullptr}, // file commands fail without a number
    };
    for (const Row& r : rows) {
        EXPECT_EQ(engine.ExecuteMacroCommand(QString::fromLatin1(r.text)), r.ok) << r.text;
        EXPECT_EQ(engine.GetLastMacroError(), r.error) << r.text;
        if (r.result) {
            EXPECT_EQ(engine.GetLastMacroResult(), QString::fromLatin1(r.result)) << r.text;
        }
        // Each failure has to leave a detail text, even where the error number is meNone, since
        // the number alone would then tell the caller nothing.
        if (!r.ok) {
            EXPECT_FALSE(engine.GetLastMacroErrorDetail().isEmpty()) << r.text;
        }
    }
}

TEST(MacroEngine, AFailureWithoutNumberDoesNotInheritAnEarlierOne)
{
    TScriptedDialogs dialogs;
    dialogs.Answer = idCancel;
    TMacroServices services;
    services.Dialogs = &dialogs;
    TMacroEngine engine(services);
    QString result;
    engine.ShowMacroMsgBox(u"msgbox"_qs, u"-text sure? -cancel"_qs, result);
    // Confirms that there is an earlier error to inherit; without it the last check would pass for
    // the wrong reason.
    ASSERT_EQ(engine.GetLastMacroError(), meCancelled);
    // cond without "-if" fails without an error number of its own.
    EXPECT_FALSE(engine.ExecuteMacroCommand(u"cond a -then b"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meNone);
}

// Checks how options turn into buttons, a default button and a result. The result is the text
// given with the option of the pressed button, so -no b with idNo yields b.
TEST(MacroEngine, MessageBoxButtonsAndAnswers)
{
    struct Row {
        const char* args;
        int answer;
        unsigned flags;
        const char* result;
        int error;
    };
    // Cancel without a text ends in meCancelled, while "-cancel c" makes it an ordinary answer
    // that yields c. The default flag goes by position: -defaultcancel is button 3 beside yes and
    // no, button 2 beside ok, and has no effect when there is no cancel button.
    const Row rows[] = {
        {"-text hello", idOk, mbOk, "", 0},
        {"-head T -text hi -ok p1", idOk, mbOk, "p1", 0},
        {"-text q -yes a -no b -cancel", idCancel, mbYesNoCancel, "", meCancelled},
        {"-text q -yes a -no b -cancel", idNo, mbYesNoCancel, "b", 0},
        {"-text q -yes a -no b -cancel c -defaultno", idCancel, mbYesNoCancel | mbDefButton2, "c", 0},
        {"-text q -yes a -no b -cancel -defaultcancel", idYes, mbYesNoCancel | mbDefButton3, "a", 0},
        {"-text q -yes a -no b -defaultcancel", idYes, mbYesNo, "a", 0},
        {"-text q -yes a -no b -defaultno", idNo, mbYesNo | mbDefButton2, "b", 0},
        {"-text q -ok a -cancel -defaultcancel", idOk, mbOkCancel | mbDefButton2, "a", 0},
    };
    for (const Row& r : rows) {
        TScriptedDialogs dialogs;
        dialogs.Answer = r.answer;
        TMacroServices services;
        services.Dialogs = &dialogs;
        TMacroEngine engine(services);
        int shown = 0, hidden = 0;
        // Show and hide must each fire exactly once per box, also when it is cancelled, or the
        // owner's window state would drift.
        engine.OnMacroWindowShow = [&] { ++shown; };
        engine.OnMacroWindowHide = [&] { ++hidden; };
        // Must be overwritten in each row, including those that expect an empty result.
        QString result = u"stale"_qs;
        engine.ShowMacroMsgBox(u"MsgBox"_qs, QString::fromLatin1(r.args), result);
        EXPECT_EQ(dialogs.LastFlags, r.flags) << r.args;
        EXPECT_EQ(result, QString::fromLatin1(r.result)) << r.args;
        EXPECT_EQ(engine.GetLastMacroError(), r.error) << r.args;
        EXPECT_EQ(shown, 1) << r.args;
        EXPECT_EQ(hidden, 1) << r.args;
    }
    // The value of "-no" is cut where a later "-no" starts, also inside the message.
    TScriptedDialogs dialogs;
    TMacroServices services;
    services.Dialogs = &dialogs;
    TMacroEngine engine(services);
    QString result;
    engine.ShowMacroMsgBox(u"msgbox"_qs, u"-text say -no more -head H"_qs, result);
    EXPECT_EQ(dialogs.LastText, u"say"_qs);
    EXPECT_EQ(dialogs.LastCaption, u"H"_qs);
    // The same method serves the other insert-type macros without a box. For insert the argument
    // comes back whole, so -random is text here and not an option.
    engine.ShowMacroMsgBox(u"insert"_qs, u"abc -random"_qs, result);
    EXPECT_EQ(result, u"abc -random"_qs);
    engine.ShowMacroMsgBox(u"setvar"_qs, u"x"_qs, result);
    EXPECT_EQ(result, QString());
    // Only the one msgbox call above opened a box; insert and setvar did not.
    EXPECT_EQ(dialogs.Calls, 1);
}

// A macro whose output contains itself would expand without end, so the engine counts commands and
// rescans for each expansion. The loops here play the part of the expansion and run until the
// engine refuses.
TEST(MacroEngine, AMacroThatReproducesItselfRunsOutOfBudget)
{
    TMacroEngine engine;
    engine.ResetMacroState();
    int runs = 0;
    // The bound of 1,000,000 only ends the loop if the budget does not work; the run then fails on
    // the count instead of hanging.
    while (engine.ExecuteMacroCommand(u"outputall {#outputall x}"_qs) && runs < 1'000'000)
        ++runs;
    EXPECT_EQ(runs, TMacroEngine::kMaxCommandsPerExpansion);
    EXPECT_EQ(engine.GetLastMacroError(), meCommandFailed);
    int rescans = 0;
    // Rescans have their own budget: it is still full after the commands have used up theirs.
    while (engine.NoteRescan() && rescans < 1'000'000)
        ++rescans;
    EXPECT_EQ(rescans, TMacroEngine::kMaxRescansPerExpansion);
    // Finishing the expansion refills both budgets, otherwise every later macro would be refused
    // too.
    engine.FinishMacroExpansion();
    EXPECT_TRUE(engine.ExecuteMacroCommand(u"length x"_qs));
    EXPECT_TRUE(engine.NoteRescan());
}

// First checks what finishing an expansion does to the counters, then what a reset clears and what
// it keeps.
TEST(MacroEngine, ExpansionStateAndUndoCount)
{
    struct Row {
        int written;
        int undoBefore;
        int undoAfter;
    };
    // A written count of 1 or more replaces the undo count, and not simply by itself: 3 gives 2
    // and 9 gives 5. With 0 or -1 nothing was written, so the earlier 7 stays.
    const Row rows[] = {{1, 9, 1}, {3, 9, 2}, {5, 9, 4}, {9, 0, 5}, {0, 7, 7}, {-1, 7, 7}};
    for (const Row& r : rows) {
        int restored = 0;
        TMacroServices services;
        services.RestoreClipboard = [&] { ++restored; };
        TMacroEngine engine(services);
        engine.State().UndoCharCount = r.undoBefore;
        engine.State().TypedAfterExpansion = 4;
        engine.State().WrittenCharCount = r.written;
        // Only the row with 3 marks the clipboard as saved, so the restore callback must run once
        // there and not at all in the other rows.
        engine.State().ClipboardSaved = r.written == 3;
        engine.FinishMacroExpansion();
        EXPECT_EQ(engine.State().UndoCharCount, r.undoAfter) << r.written;
        EXPECT_EQ(engine.State().TypedAfterExpansion, 0) << r.written;
        EXPECT_EQ(restored, r.written == 3 ? 1 : 0) << r.written;
    }
    TMacroEngine engine;
    int container = 0;
    engine.State().InputPrompts << u"q"_qs;
    engine.State().CursorCount = 4;
    engine.State().WrittenCharCount = 8;
    engine.State().UndoOverflow = 2;
    engine.State().ClipboardSaved = true;
    engine.State().UndoCharCount = 3;
    // The reset sets CursorCount to -1 rather than 0 and keeps UndoCharCount, so the count left by
    // the previous expansion survives the start of the next. The container is stored as a bare
    // address, so any object will do for the test.
    engine.ResetMacroState(&container);
    EXPECT_TRUE(engine.State().InputPrompts.isEmpty());
    EXPECT_EQ(engine.State().CursorCount, -1);
    EXPECT_EQ(engine.State().WrittenCharCount, 0);
    EXPECT_EQ(engine.State().UndoOverflow, 0);
    EXPECT_FALSE(engine.State().ClipboardSaved);
    EXPECT_EQ(engine.State().UndoCharCount, 3);
    EXPECT_EQ(engine.State().MacroOleContainer, &container);
}

// Several codes share a text number: 27 and 31 both give 1154, 8 and 0 both give 1155. Each call
// must replace the number left by the one before it.
TEST(MacroEngine, ShellErrorsMapToTextNumbers)
{
    TMacroEngine engine;
    const std::pair<int, int> rows[] = {{2, 1150}, {3, 1151}, {11, 1152}, {5, 1153}, {27, 1154}, {31, 1154}, {8, 1155}, {0, 1155}};
    for (const auto& [code, error] : rows) {
        engine.MapShellError(code);
        EXPECT_EQ(engine.GetLastMacroError(), error) << code;
    }
}

// Text from outside, such as clipboard content, may contain {# and would be expanded if it were
// inserted as it is. Neutralising breaks up that opening mark and restoring brings the text back
// unchanged.
TEST(MacroEngine, OutsideTextIsNeverReadAsMacros)
{
    const QString outside = u"abc {#calc 1+1} {#insertclipboard} {x}"_qs;
    const QString neutral = NeutraliseOutsideText(outside);
    EXPECT_FALSE(neutral.contains(u"{#"_qs));
    // The length stays the same, so positions and character counts taken from the neutral text
    // also fit the restored one.
    EXPECT_EQ(neutral.size(), outside.size());
    EXPECT_EQ(RestoreOutsideText(neutral), outside);
    // Text functions pass the marker through; the output turns it back.
    TMacroEngine engine;
    // Upper-casing must leave the marker alone: restoring afterwards gives exactly the upper-cased
    // original, with its {# back in place.
    ASSERT_TRUE(engine.ExecuteMacroCommand(u"uppercase "_qs + neutral));
    EXPECT_FALSE(engine.GetLastMacroResult().contains(u"{#"_qs));
    EXPECT_EQ(RestoreOutsideText(engine.GetLastMacroResult()), outside.toUpper());
    // SetOutsideResult neutralises by itself, so its callers pass the raw text.
    engine.SetOutsideResult(outside);
    EXPECT_EQ(engine.GetLastMacroResult(), neutral);
}

TEST(MacroEngine, HandlersSurviveRandomInput)
{
    // Every implemented command on garbage built from the characters its parsers care about.
    const QString alphabet = u"0123456789.,+-*/^!()[]{}#$:= -aefnprsSwWdDMYHN\\|<>\u00e4\U0001F600"_qs;
    // The seed is fixed, so the input does not change from one run of the same build to the next
    // and a crash can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential step that stores and returns the new state. It relies on unsigned
    // arithmetic wrapping at 32 bits, which is well defined.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    TMacroEngine engine;
    for (int i = 0; i < kMacroCommandCount; ++i) {
        const TMacroCommand* row = MacroCommandAt(i);
        // Skips the gap in the table and the rows that the dispatcher does not run.
        if (!row || !row->Handler)
            continue;
        const QString name = QString::fromUtf16(row->Name);
        // Waits take the time they are told; their own tests cover them.
        if (name == u"sleep" || name == u"waitfor")
            continue;
        for (int n = 0; n < 300; ++n) {
            QString args;
            const int length = int(next() % 40);
            for (int k = 0; k < length; ++k)
                args += alphabet[int(next() % alphabet.size())];
            const QString options[] = {u" -f "_qs, u" -s "_qs, u" -from "_qs, u" -if "_qs, u" -then "_qs, u" -expr "_qs, u" -text "_qs, u" -digits "_qs, u" -round "_qs};
            // Adds one option and a repeat of up to 9 characters from the start, so the parsers
            // also meet options in the middle of garbage. The 9 has to match the length of the
            // list above.
            args += options[next() % 9] + args.left(int(next() % 10));
            // Without a reset the command budget would run out after enough rounds, and the
            // remaining calls would be refused before they reached a handler.
            engine.ResetMacroState();
            // The outcome is ignored, because garbage may succeed or fail; what counts is that the
            // call returns.
            engine.ExecuteMacroCommand(name + u' ' + args);
        }
    }
    SUCCEED();
}

// Splits a mail sender into title, first and last name. A comma means that the last name comes
// first, and a part in brackets is dropped. Of an address only the part before the @ is used,
// split at the dot and capitalised. A single word counts as the last name.
TEST(MacroEngine, SenderNames)
{
    struct Row {
        const char* sender;
        const char* title;
        const char* first;
        const char* last;
    };
    const Row rows[] = {
        {"Smith, John (Sales)", "", "John", "Smith"},
        {"Dr. Hans Meier", "Dr.", "Hans", "Meier"},
        {"Prof. Dr. Hans Meier", "Prof. Dr.", "Hans", "Meier"},
        {"Peter van Dyk", "", "Peter", "Van Dyk"},
        {"j.smith@example.com", "", "J", "Smith"},
        {"J. Smith", "", "J.", "Smith"},
        {"Madonna", "", "", "Madonna"},
        {"", "", "", ""},
    };
    TMacroEngine engine;
    for (const Row& r : rows) {
        // Has to run before the three getters, which read what it stored. The engine is shared by
        // all rows, so a title such as "Prof. Dr." must not remain for the next sender.
        engine.SplitSenderName(QString::fromLatin1(r.sender));
        EXPECT_EQ(engine.SenderTitle(), QString::fromLatin1(r.title)) << r.sender;
        EXPECT_EQ(engine.SenderFirstName(), QString::fromLatin1(r.first)) << r.sender;
        EXPECT_EQ(engine.SenderLastName(), QString::fromLatin1(r.last)) << r.sender;
    }
}
