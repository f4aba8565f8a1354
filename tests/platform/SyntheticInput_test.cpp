// The synthesis routines against a recording sink and an invented desktop.
#include "core/ScopedInstance.h"
#include "core/VirtualKeys.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using namespace vdk;

namespace {

// Checks synthesised keys, text and window activation by comparing the text log of a recording
// sink, with lines such as "down 13 own", against the expected one. The fixture puts its own sink
// and window list in place for a test, so what the routines send lands in fSink.Events in order. A
// hook on the sink runs once an event is logged, which lets a test abort, end or stall the typing
// from inside it. The OwnInput tests go without the fixture and work on one shared instance.
class SyntheticInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback is a global and may refer to locals of the test that set it, so it is
        // cleared on both sides of a test.
        KeyTypingCallback = nullptr;
    }
    void TearDown() override
    {
        KeyTypingCallback = nullptr;
    }
    TFakeInputSink fSink;
    TFakeDesktopWindows fWindows;
    // Members are destroyed in reverse order, so both scopes end while the fakes they were given
    // still exist; keep them declared below fSink and fWindows.
    TScopedInstance<TInputSink> fSinkScope{SetInputSink, &fSink};
    TScopedInstance<TDesktopWindows> fWindowsScope{SetDesktopWindows, &fWindows};
};

} // namespace

TEST_F(SyntheticInputTest, TextBecomesCharactersAndControlKeys)
{
    struct Row {
        QString text;
        QStringList events;
    };
    // A carriage return and its line feed make one Return: "a\r\nb" gives four events, not six.
    // Tab and backspace go out as keys 9 and 8, while characters such as \x01 are dropped and the
    // text goes on.
    const Row rows[] = {
        {QStringLiteral("a\r\nb"),
         {"char a own", "down 13 own", "up 13 own", "char b own"}},
        {QStringLiteral("a\nb"), // a line feed of its own is Return
         {"char a own", "down 13 own", "up 13 own", "char b own"}},
        {QStringLiteral("\t\b"), {"down 9 own", "up 9 own", "down 8 own", "up 8 own"}},
        {QStringLiteral("😀"), {"char 😀 own"}},
        {QString(QChar(0xD83D)) + QLatin1Char('x'), {"char x own"}}, // a lone surrogate half
        {QStringLiteral("\x01\x02x"), {"char x own"}},                // no mouse clicks from text
    };
    for (const Row& r : rows) {
        fSink.Events.clear();
        SendUnicodeText(r.text, SyntheticInputMarker);
        EXPECT_EQ(fSink.Events, r.events) << r.text.toStdString();
        fSink.Events.clear();
        TypeTextUnicode(r.text, 0, false, SyntheticInputMarker);
        EXPECT_EQ(fSink.Events, r.events) << r.text.toStdString();
    }
}

TEST_F(SyntheticInputTest, KeysScanKeysAndBackspaces)
{
    // Number 1 in a key list is a mouse button, yet it counts towards the result: three inputs,
    // three events.
    EXPECT_EQ(SendKeys({VK_LSHIFT, 1, 'A'}, true, false, SyntheticInputMarker), 3);
    // With a marker of 0 the event is logged without "own".
    EXPECT_EQ(SendKeys({VK_RCONTROL}, false, true, 0), 1);
    EXPECT_TRUE(SendScanKey(0, 29, true, SyntheticInputMarker));  // Ctrl
    EXPECT_TRUE(SendScanKey(0, 47, true, SyntheticInputMarker));  // V
    EXPECT_TRUE(SendScanKey(0, 92, false, SyntheticInputMarker)); // right Windows key
    // A scan code without a key returns false and logs nothing, so expected has no line for it.
    // The three before it become keys 162, 86 and 92.
    EXPECT_FALSE(SendScanKey(0, 0x7F, true, SyntheticInputMarker));
    SendBackspaces(2);
    const QStringList expected = {
        "down 160 own", "mouse down 1", "down 65 own", "up 163 ext",
        "down 162 own", "down 86 own", "up 92 own",
        "down 8 own", "up 8 own", "down 8 own", "up 8 own",
    };
    EXPECT_EQ(fSink.Events, expected);
    fSink.Refuse = true;
    // The result counts what the sink took, not what was asked for: two refused keys give 0.
    EXPECT_EQ(SendKeys({'A', 'B'}, true, false, 0), 0);
}

TEST_F(SyntheticInputTest, AbortStopsTypingBeforeTheNextCharacter)
{
    // Esc arrives while the third character goes out.
    const QString text(1000, QLatin1Char('x'));
    // The third event is already logged when the hook runs, so the flag falls between two
    // characters and the fourth of the 1000 must not go out.
    fSink.OnEvent = [&] {
        if (fSink.Events.size() == 3)
            KeyTypingAbort = true;
    };
    TypeTextUnicode(text, 0, false, SyntheticInputMarker);
    EXPECT_EQ(fSink.Events.size(), 3);
    fSink.Events.clear();
    // The hook is still in place and sets the flag again at the third event. Were the old flag
    // still in force, the log would stay empty.
    TypeTextInLayout(text, 0, SyntheticInputMarker, false);
    EXPECT_EQ(fSink.Events.size(), 3) << "a new typing clears the abort first";
    fSink.OnEvent = nullptr;
}

TEST_F(SyntheticInputTest, TypingWithoutPausesHasTheServerToItselfForAShortWhileOnly)
{
    struct Row {
        const char* name;
        int delay;
        int stallAt; // the event after which the sink stalls past the hold's limit; 0 none
        bool allHeld;
        bool pumped; // the event queue was pumped during the typing
    };
    const Row rows[] = {
        {"no pauses", 0, 0, true, false},
        {"pauses", 1, 0, false, true},
        {"stalled past the limit", 0, 40, false, true},
    };
    // Long enough that a stall at event 40 leaves 20 characters to type after the hold has been
    // given up.
    const QString text(60, QLatin1Char('x'));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fSink.Events.clear();
        fSink.HeldEvents = 0;
        int pumps = 0, pumpsWhileHeld = 0;
        // The counters belong to this turn of the loop; the next turn replaces the callback before
        // it types again.
        KeyTypingCallback = [&] {
            ++pumps;
            pumpsWhileHeld += fSink.Holding.count() > 0 ? 1 : 0;
        };
        fSink.OnEvent = [&] {
            if (r.stallAt != 0 && fSink.Events.size() == r.stallAt)
                QThread::msleep(520);
        };
        TypeTextUnicode(text, r.delay, false, SyntheticInputMarker);
        fSink.OnEvent = nullptr;
        EXPECT_EQ(fSink.Events.size(), text.size());
        // Only whether the whole text was held is compared. In the stalled row the count must fall
        // short of 60, by however much.
        EXPECT_EQ(fSink.HeldEvents == fSink.Events.size(), r.allHeld) << fSink.HeldEvents;
        EXPECT_EQ(pumps > 0, r.pumped);
        EXPECT_EQ(pumpsWhileHeld, 0) << "the queue is pumped only once the others are let go";
        EXPECT_EQ(fSink.Holding.count(), 0) << "the hold ends with the typing";
    }
}

TEST_F(SyntheticInputTest, EndedTypingStopsAtOnceAndNoLaterTypingStarts)
{
    const QString text(1000, QLatin1Char('x'));
    fSink.OnEvent = [&] {
        // Unlike the abort flag, this state is not cleared by a new typing; it lasts until it is
        // set back to false.
        if (fSink.Events.size() == 3)
            SetKeyTypingEnded(true);
    };
    TypeTextUnicode(text, 0, false, SyntheticInputMarker);
    fSink.OnEvent = nullptr;
    EXPECT_EQ(fSink.Events.size(), 3);
    fSink.Events.clear();
    TypeTextUnicode(text, 5, false, SyntheticInputMarker);
    TypeTextByMessages(text, 9, 0, false);
    // Set back here because the state outlives the test and would silence the typing of later
    // ones.
    SetKeyTypingEnded(false);
    EXPECT_TRUE(fSink.Events.isEmpty()) << fSink.Events.join(u',').toStdString();
}

TEST_F(SyntheticInputTest, LayoutTypingSwitchesCapsLockOffAndOnAgain)
{
    fSink.State = ssCaps;
    TypeTextInLayout(QStringLiteral("a"), 0, SyntheticInputMarker, false);
    // Key 20 is Caps Lock, tapped once before the text and once after it, so the user's lock ends
    // as it was found.
    const QStringList expected = {"down 20 own", "up 20 own", "char a own", "down 20 own", "up 20 own"};
    EXPECT_EQ(fSink.Events, expected);
}

TEST_F(SyntheticInputTest, MessageTypingNeedsAWindow)
{
    TypeTextByMessages(QStringLiteral("ab"), 0, 0, false);
    EXPECT_TRUE(fSink.Events.isEmpty());
    // Return is posted as the character \r, not as key 13, and the line feed behind it is dropped:
    // three characters, two posts.
    TypeTextByMessages(QStringLiteral("a\r\n"), 9, 0, false);
    EXPECT_EQ(fSink.Events, (QStringList{"post 9 a", "post 9 \r"}));
}

TEST_F(SyntheticInputTest, ReleaseModifierKeysUnderABlock)
{
    fSink.State = ssAlt | ssCtrl;
    ReleaseModifierKeys();
    // Shift, Ctrl and Alt each go up as plain, left and right key (16, 160 and 161 for Shift).
    // Shift and the Windows keys are included though only Alt and Ctrl are held.
    const QStringList expected = {
        "block on", "up 160 own", "up 16 own", "up 17 own", "up 162 own", "up 91 own", "up 92 own",
        "up 161 ext own", "up 163 ext own", "up 18 own", "up 164 own", "up 165 ext own", "block off",
    };
    EXPECT_EQ(fSink.Events, expected);
    // Alt is released only when held; with no modifier held, nothing is sent
    // and no block is taken.
    const struct {
        quint8 state;
        // Key 16 stands for the whole group in the released check. Caps Lock is no held modifier,
        // so alone it sends nothing.
        bool released, alt;
    } rows[] = {{0, false, false}, {ssCaps, false, false}, {ssShift, true, false}, {ssWin | ssCaps, true, false},
                {ssAlt, true, true}};
    for (const auto& row : rows) {
        fSink.Events.clear();
        fSink.State = row.state;
        ReleaseModifierKeys();
        EXPECT_EQ(fSink.Events.contains(QStringLiteral("up 16 own")), row.released) << int(row.state);
        EXPECT_EQ(fSink.Events.contains(QStringLiteral("up 18 own")), row.alt) << int(row.state);
        EXPECT_EQ(fSink.Events.isEmpty(), !row.released) << int(row.state);
    }
}

TEST_F(SyntheticInputTest, TargetActivation)
{
    fWindows.Windows.insert(1, {10, true});            // our own target
    fWindows.Windows.insert(2, {10, true});            // same program
    fWindows.Windows.insert(3, {20, false});           // not activatable
    fWindows.Windows.insert(4, {30, true});
    fWindows.Windows.insert(5, {40, true});
    // Front to back. Without force and with nothing active, the search for window 1 passes 1 and 2
    // (both program 10) and 3 (not activatable) and ends at 4.
    fWindows.Order = {1, 2, 3, 4, 5};

    struct Row {
        TWindowId wnd;
        bool force;
        TWindowId active;
        TWindowId expected;
        QStringList activations;
    };
    const Row rows[] = {
        {1, true, 0, 1, {"1"}},
        {1, true, 1, 1, {}},    // still in front: not activated again
        {1, false, 0, 4, {}},   // no activation without ForceFocus; first other program's window
        {1, false, 5, 5, {}},   // the active one wins
        {99, true, 0, 1, {"1"}}, // gone: the topmost activatable window instead
        {0, true, 0, 1, {"1"}},
    };
    for (const Row& r : rows) {
        fWindows.Active = r.active;
        fWindows.Activations.clear();
        EXPECT_EQ(ActivateTargetWindow(r.wnd, 0, false, r.force, false), r.expected) << r.wnd << r.force;
        EXPECT_EQ(fWindows.Activations, r.activations) << r.wnd << r.force;
    }

    fSink.State = ssAlt;
    fSink.Events.clear();
    ActivateTargetWindow(1, 0, true, true, false);
    EXPECT_TRUE(fSink.Events.contains(QStringLiteral("up 18 own"))) << "Alt held is released too";

    fWindows.Windows[4].minimized = true;
    // Bringing a minimised window to the front must restore it as well; an id that is not in the
    // list gives false.
    EXPECT_TRUE(ForceForegroundWindow(4, true));
    EXPECT_FALSE(fWindows.Windows[4].minimized);
    EXPECT_FALSE(ForceForegroundWindow(99, true));
}

TEST_F(SyntheticInputTest, LayoutsAndLanguages)
{
    fWindows.GroupNames = {QStringLiteral("English (US)"), QStringLiteral("German")};
    // The group is an index into GroupNames, so 1 means German, 0x0407.
    fWindows.Group = 1;
    EXPECT_EQ(GetWindowKeyboardLayout(0), 0x0407u);
    EXPECT_EQ(LayoutToText(0x04070407), QStringLiteral("00000407"));
    SwitchKeyboardLayout(QStringLiteral("00000409"));
    EXPECT_EQ(fWindows.Group, 0);
    SwitchKeyboardLayout(QStringLiteral("nonsense"));
    EXPECT_EQ(fWindows.Group, 0);
    // The region is dropped: Austrian German gives 0x07, the low ten bits of 0x0407. An unknown
    // code gives 0.
    EXPECT_EQ(PrimaryLanguageIdFromIso(QStringLiteral("de_AT")), 0x07);
    EXPECT_EQ(PrimaryLanguageIdFromIso(QStringLiteral("xx")), 0);
    EXPECT_GT(UserLanguageId(), 0);
}

TEST(OwnInput, AnAnnouncedEventThatNeverCameIsDroppedOnceALaterOneComes)
{
    TOwnInput& own = TOwnInput::Instance();
    // The instance is shared by the whole process, and leftovers from other tests would upset the
    // final count of 0.
    own.Clear();
    // The server dropped the release of 65 (a key not down): it must not take
    // the user's next release of that key for ours.
    own.Expect(65, true);
    own.Expect(65, false);
    own.Expect(66, true);
    own.Expect(66, false);
    EXPECT_TRUE(own.Claim(65, true));
    // Events are expected to arrive in the order announced. Claiming the press of 66 therefore
    // also discards the release of 65 waiting ahead of it, and only the release of 66 stays
    // pending.
    EXPECT_TRUE(own.Claim(66, true));
    EXPECT_FALSE(own.Claim(65, false)) << "older than the claimed 66 press";
    EXPECT_TRUE(own.Claim(66, false));
    EXPECT_EQ(own.Pending(), 0);
}

// The hook lifts its grabs around our runs; a run ended with more output to
// follow leaves them lifted for it, and the end of the output takes them back
// when that output never came.
TEST(OwnInput, RunsTellTheHookWhetherMoreOutputFollows)
{
    struct Row {
        const char* name;
        std::function<void()> output;
        QStringList brackets;
    };
    const Row rows[] = {
        {"one run", [] { SendBackspaces(2); }, {"begin", "end"}},
        {"Backspaces, then the paste keys",
         [] {
             SendBackspaces(2, TRunEnd::Send);
             // An empty run is enough to count as the output that was promised, so no extra "end"
             // follows.
             TOutputRun paste;
         },
         {"begin", "end soon", "begin", "end"}},
        {"Backspaces and nothing after them", [] { SendBackspaces(2, TRunEnd::Send); },
         {"begin", "end soon", "end"}},
        {"nested runs count once",
         [] {
             // Only the outermost run reports. The inner one would end plainly, but the outer
             // one's Send decides, hence "end soon".
             TOutputRun outer({}, TRunEnd::Send);
             SendBackspaces(1);
         },
         {"begin", "end soon", "end"}},
    };
    for (const Row& r : rows) {
        QStringList brackets;
        TOwnInput::Instance().SetOutputBracket([&](bool begin, bool soon) {
            brackets << (begin ? QStringLiteral("begin") : soon ? QStringLiteral("end soon") : QStringLiteral("end"));
        });
        r.output();
        // The first call adds the "end" still owed after an "end soon" that nothing followed; the
        // second must add nothing.
        TOwnInput::Instance().FinishOutput();
        TOwnInput::Instance().FinishOutput();
        // The bracket refers to this turn's list, so it has to go before the list does.
        TOwnInput::Instance().SetOutputBracket(nullptr);
        EXPECT_EQ(brackets, r.brackets) << r.name;
    }
}

// The hook's reading of a new keyboard's map and the output's hold of the
// server never overlap: the reading is put off while a hold is on, and a hold
// asked for during a reading begins after it (otherwise the reading waits for
// the hold's end and the output for the hook's answers).
TEST(OwnInput, ServerHoldAndTheHookReadingsTakeTurns)
{
    TOwnInput& own = TOwnInput::Instance();
    own.ServerHoldEnded();
    int runs = 0;
    EXPECT_TRUE(own.RunUnlessServerHeld([&] { ++runs; }));
    own.ServerHoldTaken(42);
    EXPECT_TRUE(own.ServerHeld());
    // Work refused during a hold is not kept for later: runs is still 1 after the hold has ended.
    // The wake only tells the caller to try again.
    EXPECT_FALSE(own.RunUnlessServerHeld([&] { ++runs; }));
    int woken = 0;
    own.SetHoldWake([&] { ++woken; });
    own.ServerHoldEnded();
    own.SetHoldWake(nullptr);
    EXPECT_EQ(woken, 1) << "the hook looks again at what it put off";
    EXPECT_EQ(runs, 1);

    std::atomic<bool> reading{false}, heldDuringReading{false};
    std::thread hook([&] {
        own.RunUnlessServerHeld([&] {
            reading = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            heldDuringReading = own.ServerHeld();
            reading = false;
        });
    });
    // Waits until the reading is under way, so that the hold is asked for in the middle of its 50
    // ms.
    while (!reading)
        std::this_thread::yield();
    // This call has to block until the reading returns. Clearing the flag is the reading's last
    // step, so finding it still set would mean an overlap.
    own.ServerHoldTaken(42);
    EXPECT_FALSE(reading) << "the hold began during the reading";
    hook.join();
    EXPECT_FALSE(heldDuringReading);
    own.ServerHoldEnded();
    // Client 42 is made up and must not stay behind in the shared instance.
    own.ForgetOutputClient(42);
}
