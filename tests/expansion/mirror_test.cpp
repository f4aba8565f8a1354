/*
 * Feeds keystrokes, pastes, window changes and clicks to the typed-text mirror and checks the
 * record it keeps of the text, caret and selection in a window. The editing tests go through
 * Engine, which types into a mirror and hands out its record. The window tests build the mirror
 * over a fake host, which names the target window, and a fake desktop, which says which windows
 * exist. Windows are entered in the fake desktop before the mirror is told about them.
 */
#include "MatchFakes.h"
#include "platform/fake/FakeDesktopWindows.h"

#include <gtest/gtest.h>
#include <functional>

using namespace matchtest;
using vdk::TVdkShiftKeys;

namespace {

// Attached in the click test in place of the real matcher; it counts undo resets and notes the
// learn flag of each sentence that is closed, and answers the remaining calls with nothing or
// false.
struct RecordingMatcher : vdk::IMirrorMatcher {
    int UndoResets = 0;
    QList<bool> Sentences;
    void ProcBadAutotextCounter(bool) override {}
    void ResetUndoDetection() override { ++UndoResets; }
    void FinishAutoLearnSentence(vdk::PAutoWordRec, bool learn) override { Sentences << learn; }
    bool AutoLearnActiveInApp(const QString&, const QString&) override { return false; }
    void RemoveLastLearnedWord(bool) override {}
    bool CaretMovedWhileTypingOn() override { return false; }
    void MatchTypedChar(QChar) override {}
};

// Windows virtual-key codes; letters have the code of their upper-case character, so A is 65.
enum : quint16 { Left = 37, Up = 38, Right = 39, Down = 40, Home = 36, End = 35, Del = 46, A = 65, X = 88, V = 86, Z = 90 };

struct MirrorRow {
    const char* name;
    std::function<void(Engine&)> steps;
    QString text;
    // selStart counts from 0 and the selection covers selCount characters from there. After
    // shift-home in abc the caret is at 0 with selStart 0 and selCount 3.
    int pos, selStart, selCount;
    // Expected Corrected flag: in the rows it is set when a character or backspace arrives after a
    // caret move or selection that kept the text, and by ctrl-x. Plain backspaces at the end and
    // the Delete key leave it false.
    bool corrected;
};

} // namespace

TEST(TypedTextMirror, EditingKeysTable)
{
    const TVdkShiftKeys none = 0, shift = mods(true, false), ctrl = mods(false, true), shiftCtrl = mods(true, true),
                        alt = mods(false, false, true);
    const MirrorRow rows[] = {
        {"typing appends", [](Engine& e) { e.type("abc"); }, "abc", 3, 0, 0, false},
        {"shift-left twice then type replaces the selection",
         [&](Engine& e) { e.type("abc"); e.key(Left, shift); e.key(Left, shift); e.type("x"); }, "ax", 2, 0, 0, true},
        {"home then type inserts at the start", [&](Engine& e) { e.type("abc"); e.key(Home, none); e.type("x"); },
         "xabc", 1, 0, 0, true},
        {"shift-end at 1 selects one beyond the end",
         [&](Engine& e) { e.type("abcd"); e.key(Home); e.key(Right); e.key(End, shift); }, "abcd", 4, 1, 4, false},
        {"delete of that selection leaves the first character",
         [&](Engine& e) { e.type("abcd"); e.key(Home); e.key(Right); e.key(End, shift); e.key(Del); }, "a", 1, 0, 0, false},
        {"ctrl-a then backspace empties", [&](Engine& e) { e.type("abc"); e.key(A, ctrl); e.type("\b"); }, "", 0, 0, 0, true},
        {"backspace deletes before the caret", [](Engine& e) { e.type("abc\b\b"); }, "a", 1, 0, 0, false},
        {"backspace at the start changes nothing", [&](Engine& e) { e.type("ab"); e.key(Home); e.type("\b"); }, "ab", 0, 0, 0, true},
        {"left, right and delete in the middle",
         [&](Engine& e) { e.type("abcd"); e.key(Left); e.key(Left); e.key(Del); e.key(Right); }, "abd", 3, 0, 0, false},
        {"left beyond the start stays at 0", [&](Engine& e) { e.type("a"); e.key(Left); e.key(Left); }, "a", 0, 0, 0, false},
        {"alt-left changes nothing", [&](Engine& e) { e.type("abc"); e.key(Left, alt); }, "abc", 3, 0, 0, false},
        {"ctrl-left clears", [&](Engine& e) { e.type("abc"); e.key(Left, ctrl); }, "", 0, 0, 0, false},
        {"shift-ctrl-left clears", [&](Engine& e) { e.type("abc"); e.key(Left, shiftCtrl); }, "", 0, 0, 0, false},
        {"up and down clear", [&](Engine& e) { e.type("abc"); e.key(Up); e.type("d"); e.key(Down); e.type("e"); }, "e", 1, 0, 0, false},
        {"ctrl-z clears", [&](Engine& e) { e.type("abc"); e.key(Z, ctrl); }, "", 0, 0, 0, false},
        {"ctrl-x cuts the selection",
         [&](Engine& e) { e.type("abcd"); e.key(Left, shift); e.key(Left, shift); e.key(X, ctrl); }, "ab", 2, 0, 0, true},
        {"ctrl-delete empties", [&](Engine& e) { e.type("abc"); e.key(Home); e.key(Del, ctrl); }, "", 0, 0, 0, false},
        {"shift-right then shift-left shrinks", [&](Engine& e) { e.type("abc"); e.key(Home); e.key(Right, shift); e.key(Right, shift); e.key(Left, shift); },
         "abc", 1, 0, 1, false},
        {"shift-home from the end selects all before", [&](Engine& e) { e.type("abc"); e.key(Home, shift); }, "abc", 0, 0, 3, false},
        {"ctrl-backspace removes the last word",
         [](Engine& e) { e.type("one two\x7f"); }, "", 0, 0, 0, false},
    };
    for (const MirrorRow& row : rows) {
        Engine e;
        row.steps(e);
        const vdk::AutoWordRec& r = e.rec();
        EXPECT_EQ(r.Text, row.text) << row.name;
        EXPECT_EQ(r.Pos, row.pos) << row.name;
        EXPECT_EQ(r.SelStart, row.selStart) << row.name;
        EXPECT_EQ(r.SelCount, row.selCount) << row.name;
        EXPECT_EQ(r.Corrected, row.corrected) << row.name;
    }
}

TEST(TypedTextMirror, InjectedKeysMoveTheCaretOnly)
{
    Engine e;
    e.type("abc");
    // Injected navigation keys move the caret but never reach the matcher; other injected keys are dropped.
    EXPECT_FALSE(e.mirror.ProcKey(Left, false, true, true, 0));
    // Handled, Del would remove the c behind the caret; the text stays abc and the caret stays at
    // 2, where the injected Left put it.
    EXPECT_FALSE(e.mirror.ProcKey(Del, false, true, true, 0));
    EXPECT_EQ(e.rec().Text, "abc");
    EXPECT_EQ(e.rec().Pos, 2);
}

TEST(TypedTextMirror, PasteIntoMirrorFollowsTheSetting)
{
    Engine e;
    e.host.Clipboard = QStringLiteral("x\r\ny");
    e.type("ab");
    // With fWatchClipboard still off, Ctrl+V posts no paste; the same key posts one to the target
    // once it is on.
    e.key(V, mods(false, true));
    EXPECT_TRUE(e.host.PastesPosted.isEmpty());
    e.mirror.fWatchClipboard = true;
    e.key(V, mods(false, true));
    EXPECT_EQ(e.host.PastesPosted, QList<vdk::TWindowId>{Engine::kTarget});
    // The fake host just notes the post, so the test delivers the message itself. The clipboard's
    // CR LF enters as a single CR: ab and the three characters x, CR, y make a caret position of
    // 5.
    e.mirror.WMPasteIntoMirror(Engine::kTarget, 0);
    EXPECT_EQ(e.rec().Text, "abx\ry");
    EXPECT_EQ(e.rec().Pos, 5);
    EXPECT_TRUE(e.rec().Corrected);
    // A paste meant for another window changes nothing.
    e.mirror.WMPasteIntoMirror(0x999, 0);
    EXPECT_EQ(e.rec().Text, "abx\ry");
}

TEST(TypedTextMirror, RecordPerWindowPurgedWhenClosed)
{
    vdk::TFakeDesktopWindows windows;
    vdk::TFakeMirrorHost host;
    vdk::TTypedTextMirror mirror(host, &windows);
    host.Target = 11;
    windows.Windows.insert(11, {});
    windows.Windows.insert(12, {});
    mirror.GetCurrentWordRec()->Text = "first";
    mirror.OnWindowActivated(12);
    EXPECT_EQ(host.CaretsCleared, 1) << "the caret of the window before is forgotten";
    host.Target = 12;
    // Set after the target has changed and before the record is fetched, so that the fetch settles
    // on window 12 and starts it an empty record.
    mirror.ReCheckWnd = true;
    ASSERT_EQ(mirror.GetCurrentWordRec()->MainWindow, 12u);
    EXPECT_TRUE(mirror.GetCurrentWordRec()->Text.isEmpty());
    EXPECT_EQ(mirror.WordRecs().size(), 2u);
    // Purging keeps records whose window still exists on the desktop: with 11 gone, its record
    // goes and that of 12 remains.
    windows.Windows.remove(11);
    mirror.PurgeWordRecs();
    ASSERT_EQ(mirror.WordRecs().size(), 1u);
    EXPECT_EQ(mirror.WordRecs()[0]->MainWindow, 12u);
}

TEST(TypedTextMirror, IgnoredWindowKeepsTheTarget)
{
    vdk::TFakeDesktopWindows windows;
    vdk::TFakeMirrorHost host;
    vdk::TTypedTextMirror mirror(host, &windows);
    windows.Windows.insert(11, {});
    windows.Windows.insert(50, {});
    windows.Active = 11;
    host.Target = 11;
    host.Ignored = {50};
    mirror.OnWindowActivated(11);
    EXPECT_EQ(mirror.GetWndBeforePopup(), 11u);
    // Window 50 is on the host's ignored list, so its activation must not replace 11 as the window
    // before the popup.
    mirror.OnWindowActivated(50);
    EXPECT_EQ(mirror.GetWndBeforePopup(), 11u);
}

TEST(TypedTextMirror, AClickEmptiesTheRecordOfTheClickedWindowOnly)
{
    vdk::TFakeDesktopWindows windows;
    windows.Windows.insert(11, {});
    windows.Windows.insert(12, {});
    windows.Windows.insert(13, {.topLevel = 12}); // a child of 12
    vdk::TFakeMirrorHost host;
    vdk::TTypedTextMirror mirror(host, &windows);
    RecordingMatcher matcher;
    mirror.SetMatcher(&matcher);
    mirror.AddWordRec(11)->Text = "eleven.";
    // Kept across the click: reading the same record afterwards shows that it was emptied in
    // place, caret included.
    vdk::PAutoWordRec twelve = mirror.AddWordRec(12);
    twelve->Text = "twelve.";
    twelve->Pos = 7;

    // 13 has no record; its top-level window is 12, so the click counts for 12 and leaves 11
    // alone.
    mirror.MouseDown(13);
    EXPECT_TRUE(twelve->Text.isEmpty());
    EXPECT_EQ(twelve->Pos, 0);
    EXPECT_EQ(mirror.FindWordRec(11)->Text, "eleven.");
    EXPECT_EQ(matcher.UndoResets, 1);
    EXPECT_EQ(matcher.Sentences, QList<bool>{false}) << "the sentence closes without learning";

    // Where the pointer is cannot be told: the target's record is emptied.
    host.Target = 11;
    mirror.MouseDown(0);
    EXPECT_TRUE(mirror.FindWordRec(11)->Text.isEmpty());
}
