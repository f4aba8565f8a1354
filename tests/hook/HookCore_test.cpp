// The hook's decisions on events from a fake source: what is reported, as what,
// and what is withheld. Under Xvfb nothing is physical, so the cases that need
// a physical keyboard are decided here.
#include "core/VirtualKeys.h"
#include "hook/HookCore.h"
#include "hook/X11KeyboardHook.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

using Posted = THookEvent;

} // namespace

namespace vdk {
// Lets a failed comparison print readable events. It has to be in namespace vdk, where gtest finds
// it by argument-dependent lookup. The character is printed as a number, because many expected
// ones, such as 13 for Enter, are control characters.
std::ostream& operator<<(std::ostream& os, const THookEvent& e)
{
    return os << e.Message() << "(key " << e.Key << ", char " << int(e.Character.unicode()) << (e.Extended ? ", ext" : "")
              << (e.Injected ? ", injected" : "") << (e.Withheld ? ", withheld" : "") << ", held " << e.Held << ")";
}
} // namespace vdk

namespace {

// These helpers build the expected events. A key press and its character are separate events: a
// typed a is down('A') followed by typed('a', 'A').
const auto down = [](quint16 vk, bool injected = false) { return THookEvent::KeyEvent(true, vk, injected); };
const auto up = [](quint16 vk, bool injected = false) { return THookEvent::KeyEvent(false, vk, injected); };
const auto typed = [](char16_t ch, quint16 vk, bool extended = false) {
    return THookEvent::Typed(QChar(ch), vk, extended);
};
// A character as typed makes it, but marked as withheld: the program hears of it although the
// window has not received the key.
const auto heldBack = [](char16_t ch, quint16 vk, bool extended = false) {
    THookEvent e = THookEvent::Typed(QChar(ch), vk, extended);
    e.Withheld = true;
    return e;
};

class HookCoreTest : public ::testing::Test {
protected:
    // Log events are dropped, since the tests compare whole event lists and log lines would break
    // them up.
    THookCore fCore{[this](const THookEvent& e) {
        if (e.Kind != THookEvent::Log)
            fOut.push_back(e);
    }};
    std::vector<Posted> fOut;

    // Builds one raw key event. own marks output of the program itself, and the text is given up
    // on a release because a key types when it goes down.
    THookKeyEvent key(quint8 vk, bool down, const QString& text = {}, bool own = false)
    {
        THookKeyEvent ev;
        // A key code apart from the virtual key, so that mixing them up shows: A is vk 65 and
        // keycode 165. The replay tests subtract 100 to get the key back.
        ev.keycode = vk + 100u;
        ev.vk = vk;
        ev.down = down;
        ev.text = down ? text : QString();
        ev.own = own;
        return ev;
    }
};

} // namespace

// Each row sends a single key to a core that its setup has prepared, and compares the events that
// this key causes.
TEST_F(HookCoreTest, KeysBecomeMessages)
{
    struct Row {
        const char* name;
        std::function<void(THookCore&)> setup;
        THookKeyEvent ev;
        std::vector<Posted> expected;
    };
    auto none = [](THookCore&) {};
    // Registers Q without modifier bits and then turns catching on; until WM_BLOCK a registered
    // key is not caught.
    auto catchCtrlQ = [](THookCore& c) {
        c.ThreadMessage(WM_BLOCKKEY, 'Q', 1);
        c.ThreadMessage(WM_BLOCK, 1, 0);
    };
    auto blockEnter = [](THookCore& c) { c.ThreadMessage(WM_BLOCKENTER, 1, 0); };
    auto held = [](THookCore& c) { c.ThreadMessage(WM_HOOKEXPANSION, 1, 0); };
    auto blocked = [](THookCore& c) { c.ThreadMessage(WM_BLOCKKEYBORD, 1, 0); };
    auto caps = [](THookCore& c) { c.ThreadMessage(WM_HOOKIGNORECAPS, 1, 0); };
    // A modifier held down first, with Enter blocking or without.
    auto holding = [](quint8 modifier) {
        // Captured by value, because the returned function runs after holding has returned and its
        // parameter is gone. The modifier gets the same keycode, vk plus 100, as the fixture's
        // keys.
        return [modifier](THookCore& c) {
            THookKeyEvent m;
            m.keycode = modifier + 100u;
            m.vk = modifier;
            c.Key(m);
        };
    };
    auto blockEnterHolding = [holding](quint8 modifier) {
        return [modifier, holding](THookCore& c) {
            c.ThreadMessage(WM_BLOCKENTER, 1, 0);
            holding(modifier)(c);
        };
    };
    // The extended Enter, as on a numeric keypad. Like packet and foreign below, it leaves down at
    // its default, and the rows expect these events to count as presses.
    THookKeyEvent enterExt;
    enterExt.keycode = 104;
    enterExt.vk = VK_RETURN;
    enterExt.extended = true;
    enterExt.text = QStringLiteral("\r");
    // A key with text but no virtual key, reported as VK_PACKET. The emoji lies outside the basic
    // plane, so its two UTF-16 units, 0xD83D and 0xDE00, arrive as two character events.
    THookKeyEvent packet;
    packet.keycode = 250;
    packet.text = QStringLiteral("😀");
    // Synthetic but not our own: its key event is reported as injected, like our output, yet its
    // character still counts as typed text, which our output's does not.
    THookKeyEvent foreign = [] {
        THookKeyEvent e;
        e.keycode = 40;
        e.vk = 'X';
        e.text = QStringLiteral("x");
        e.synthetic = true;
        return e;
    }();

    // The key decides, and the text alone does not: with Ctrl down, M brings the text of Enter and
    // still yields just a key event. Enter itself under Ctrl is reported as a line feed, 10, and
    // not as withheld.
    const Row rows[] = {
        {"user char", none, key('A', true, QStringLiteral("a")), {down('A'), typed('a', 'A')}},
        {"release", none, key('A', false), {up('A')}},
        {"own output", none, key('A', true, QStringLiteral("a"), true), {down('A', true)}},
        {"own cursor move", none, key(VK_LEFT, true, {}, true), {down(VK_LEFT, true)}},
        {"other program's XTest", none, foreign, {down('X', true), typed('x', 'X')}},
        {"caught key", catchCtrlQ, key('Q', true, QStringLiteral("q")), {down('Q')}},
        {"caught key, own", catchCtrlQ, key('Q', true, QStringLiteral("q"), true), {down('Q', true)}},
        {"held Enter, extended", blockEnter, enterExt, {down(VK_RETURN), heldBack(13, VK_RETURN, true)}},
        {"held Enter under Shift", blockEnterHolding(VK_LSHIFT), key(VK_RETURN, true, QStringLiteral("\r")),
         {down(VK_RETURN), heldBack(13, VK_RETURN)}},
        {"held Tab", blockEnter, key(VK_TAB, true, QStringLiteral("\t")), {down(VK_TAB), heldBack(9, VK_TAB)}},
        // Their text is Enter's and Tab's, but they are shortcuts the window has.
        {"Ctrl+M", blockEnterHolding(VK_LCONTROL), key('M', true, QStringLiteral("\r")), {down('M')}},
        {"Ctrl+I", blockEnterHolding(VK_LCONTROL), key('I', true, QStringLiteral("\t")), {down('I')}},
        {"Ctrl+M without blocking", holding(VK_LCONTROL), key('M', true, QStringLiteral("\r")), {down('M')}},
        // Not grabbed, so the window has them: never a key to type back.
        {"Ctrl+Enter is a line feed", blockEnterHolding(VK_LCONTROL), key(VK_RETURN, true, QStringLiteral("\r")),
         {down(VK_RETURN), typed(10, VK_RETURN)}},
        {"Ctrl+Enter without blocking", holding(VK_RCONTROL), key(VK_RETURN, true, QStringLiteral("\r")),
         {down(VK_RETURN), typed(10, VK_RETURN)}},
        {"Alt+Enter", blockEnterHolding(VK_LMENU), key(VK_RETURN, true, QStringLiteral("\r")), {down(VK_RETURN)}},
        {"Ctrl+Tab", blockEnterHolding(VK_LCONTROL), key(VK_TAB, true, QStringLiteral("\t")), {down(VK_TAB)}},
        {"Win+Tab", blockEnterHolding(VK_LWIN), key(VK_TAB, true, QStringLiteral("\t")), {down(VK_TAB)}},
        {"expansion held", held, key('A', true, QStringLiteral("a")), {down('A')}},
        {"keyboard blocked: Esc still reported", blocked, key(VK_ESCAPE, true, QStringLiteral("\x1b")),
         {down(VK_ESCAPE)}},
        {"ignored Caps Lock", caps, key(VK_CAPITAL, true), {down(VK_CAPITAL), THookEvent{THookEvent::CapsNotice}}},
        {"character-only key, surrogate pair", none, packet,
         {down(VK_PACKET), typed(0xD83D, VK_PACKET), typed(0xDE00, VK_PACKET)}},
    };
    for (const Row& r : rows) {
        // A core of its own for each row, so that catching, blocking or a modifier held down by
        // one setup does not reach the next row.
        THookCore core([this](const THookEvent& e) {
            if (e.Kind != THookEvent::Log && e.Kind != THookEvent::BlockState)
                fOut.push_back(e);
        });
        r.setup(core);
        // Setups that press a modifier produce events of their own; the row describes just what
        // the key after them causes.
        fOut.clear();
        core.Key(r.ev);
        EXPECT_EQ(fOut, r.expected) << r.name;
    }
}

TEST_F(HookCoreTest, ModifierChangeComesBeforeTheKeyAndBuildsTheCaughtCode)
{
    // 0x400 is the Ctrl bit, so the registered code is 0x451. The core has to add that bit itself
    // from the Ctrl press it saw before, as the later event names plain Q as its key.
    fCore.ThreadMessage(WM_BLOCKKEY, 0x400 | 'Q', 1);
    fCore.ThreadMessage(WM_BLOCK, 1, 0);
    fCore.Key(key(VK_LCONTROL, true));
    fCore.Key(key('Q', true, QStringLiteral("\x11")));
    fCore.Key(key('Q', false));
    fCore.Key(key(VK_LCONTROL, false));
    // The change of modifiers is reported before the modifier's own key event, on the press with
    // hmCtrl and on the release with 0, so a receiver already has the new state when the key
    // arrives. The caught Q makes no character.
    const std::vector<Posted> expected = {
        THookEvent::ModifiersChanged(VK_LCONTROL, hmCtrl), down(VK_LCONTROL),
        down('Q'), up('Q'),
        THookEvent::ModifiersChanged(VK_LCONTROL, 0), up(VK_LCONTROL),
    };
    EXPECT_EQ(fOut, expected);
}

TEST_F(HookCoreTest, GrabsFollowTheProgramsMessages)
{
    // Asks whether a grab for the code is wanted at all; holds, further down, also requires that
    // the grab be one that holds the key back.
    auto has = [&](quint16 code) { return fCore.WantedGrabs().contains(THookGrab{code}); };
    int changes = 0;
    fCore.OnGrabsChanged = [&] { ++changes; };
    fCore.ThreadMessage(WM_BLOCKKEY, 0x400 | 'Q', 1);
    EXPECT_FALSE(has(0x400 | 'Q')) << "registered keys wait for WM_BLOCK";
    fCore.ThreadMessage(WM_BLOCK, 1, 0);
    EXPECT_TRUE(has(0x400 | 'Q'));
    fCore.ThreadMessage(WM_BLOCKKEY, 0x400 | 'Q', 0);
    EXPECT_FALSE(has(0x400 | 'Q'));
    // A code is a virtual key plus modifier bits in 16 bits: 0 names no key and 0x10000 is the
    // first value that no longer fits.
    fCore.ThreadMessage(WM_BLOCKKEY, 0, 1);
    fCore.ThreadMessage(WM_BLOCKKEY, 0x10000, 1);
    EXPECT_TRUE(fCore.WantedGrabs().isEmpty()) << "out-of-range codes are ignored";

    fCore.ThreadMessage(WM_BLOCKENTER, 1, 0);
    EXPECT_TRUE(has(VK_RETURN) && has(VK_TAB));
    const auto holds = [&](quint16 code) {
        const QList<THookGrab> grabs = fCore.WantedGrabs();
        return std::any_of(grabs.begin(), grabs.end(), [code](const THookGrab& g) { return g.code == code && g.hold; });
    };
    // A popup's execute key is caught: withheld by its own grab, never held
    // back too (the keyboard would freeze on it and the key go on to the window).
    fCore.ThreadMessage(WM_BLOCKKEY, VK_TAB, 1);
    EXPECT_TRUE(has(VK_TAB));
    EXPECT_FALSE(holds(VK_TAB));
    // Just the plain Tab was registered; Tab with the bit 0x200 and Enter keep their holding
    // grabs.
    EXPECT_TRUE(holds(VK_TAB | 0x200) && holds(VK_RETURN));
    fCore.ThreadMessage(WM_BLOCKKEY, VK_TAB, 0);
    EXPECT_TRUE(holds(VK_TAB));
    fCore.ThreadMessage(WM_HOOKEXPANSION, 1, 0);
    EXPECT_FALSE(has(VK_RETURN)) << "no Enter held back while expansion is held";
    // A lower bound, because the test does not fix how many notices a message causes, just that
    // the changes are announced.
    EXPECT_GE(changes, 4);
}

// Three requests bring three acknowledgements, though the second finds the block already on. The
// watchdog's end is reported as BlockChanged(false) without a call of OnBlock, while quitting
// calls OnBlock(false) and reports nothing; hence the two different expected lists.
TEST_F(HookCoreTest, EveryBlockRequestIsAcknowledgedAndQuitEndsTheBlock)
{
    std::vector<bool> blocks;
    fCore.OnBlock = [&](bool on) { blocks.push_back(on); };
    fCore.ThreadMessage(WM_BLOCKKEYBORD, 1, 0);
    fCore.ThreadMessage(WM_BLOCKKEYBORD, 1, 0);
    fCore.BlockEndedExternally(); // the watchdog
    EXPECT_FALSE(fCore.Blocked());
    fCore.ThreadMessage(WM_BLOCKKEYBORD, 1, 0);
    EXPECT_FALSE(fCore.ThreadMessage(WM_QUIT, 0, 0));
    const std::vector<Posted> expected = {
        THookEvent::BlockChanged(true), THookEvent::BlockChanged(true), THookEvent::BlockChanged(false),
        THookEvent::BlockChanged(true)};
    EXPECT_EQ(fOut, expected);
    EXPECT_EQ(blocks, (std::vector<bool>{true, true, true, false}));
}

// The block floats the physical keyboards only: what another program
// synthesises reaches the target until the program's output holds the server,
// and is kept for the insertion, which removes it with the abbreviation.
TEST_F(HookCoreTest, OtherProgramsKeysUnderABlockAreKeptUntilTheOutputHoldsTheServer)
{
    using Step = std::function<void(THookCore&)>;
    // A press with its release. The values are copied into the step, which runs later, when the
    // row is played.
    const auto press = [this](quint8 vk, const QString& text = {}, bool own = false) {
        return Step([this, vk, text, own](THookCore& c) {
            c.Key(key(vk, true, text, own));
            c.Key(key(vk, false, {}, own));
        });
    };
    const auto message = [](quint32 msg, quint64 w) { return Step([=](THookCore& c) { c.ThreadMessage(msg, w, 0); }); };
    const Step block = message(WM_BLOCKKEYBORD, 1), unblock = message(WM_BLOCKKEYBORD, 0);
    const Step hold = [](THookCore& c) { c.OutputHold(true); }, letGo = [](THookCore& c) { c.OutputHold(false); };
    const Step shiftDown = [this](THookCore& c) { c.Key(key(VK_LSHIFT, true)); };
    const Step shiftUp = [this](THookCore& c) { c.Key(key(VK_LSHIFT, false)); };
    const Step click = [](THookCore& c) { c.Button(1, true); c.Button(1, false); };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        // What TakeLateKeys has to return: key, text and the modifiers held at the time. A click
        // is kept too, as button number 1 with no text.
        QList<THookLateKey> kept;
    };
    // In the first row X comes before the block and Z during the hold, so neither is kept. A, B
    // with Shift, Left and the click were made under the block before the hold, and Q after it,
    // which gives the five entries in that order. In the third row our own P during the hold drops
    // the A kept before it.
    const Row rows[] = {
        {"kept in order, own output and modifiers not, and again after the hold's end",
         {press('X', QStringLiteral("x")), block, press('A', QStringLiteral("a")), press(VK_BACK, QStringLiteral("\b"), true),
          shiftDown, press('B', QStringLiteral("B")), shiftUp, press(VK_LEFT), click, hold, press('Z', QStringLiteral("z")),
          letGo, press('Q', QStringLiteral("q"))},
         {{'A', QStringLiteral("a"), 0}, {'B', QStringLiteral("B"), hmShift}, {VK_LEFT, {}, 0}, {1, {}, 0},
          {'Q', QStringLiteral("q"), 0}}},
        {"not taken at the hold: kept until our own key follows them",
         {block, press('A', QStringLiteral("a")), hold, letGo, press('B', QStringLiteral("b"))},
         {{'A', QStringLiteral("a"), 0}, {'B', QStringLiteral("b"), 0}}},
        {"not taken at the hold, then our own key", {block, press('A', QStringLiteral("a")), hold,
                                                     press('P', QStringLiteral("p"), true), letGo}, {}},
        {"after a later hold's end, only those behind our own last key",
         {block, hold, letGo, press('A', QStringLiteral("a")), click, press('P', QStringLiteral("p"), true),
          press('B', QStringLiteral("b")), hold, letGo, click, press('D', QStringLiteral("d"))},
         {{'B', QStringLiteral("b"), 0}, {1, {}, 0}, {'D', QStringLiteral("d"), 0}}},
        {"a new block starts afresh, a second request keeps them",
         {block, press('X', QStringLiteral("x")), unblock, press('Y', QStringLiteral("y")), block, press('W', QStringLiteral("w")),
          block, press('V', QStringLiteral("v"))},
         {{'W', QStringLiteral("w"), 0}, {'V', QStringLiteral("v"), 0}}},
        {"a hold older than the block: after its end until the next",
         {hold, block, press('Z', QStringLiteral("z")), letGo, press('K', QStringLiteral("k")), hold,
          press('M', QStringLiteral("m"))},
         {{'K', QStringLiteral("k"), 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        THookCore core([this](const THookEvent& e) { fOut.push_back(e); });
        fOut.clear();
        for (const Step& step : r.steps)
            step(core);
        EXPECT_EQ(core.TakeLateKeys(), r.kept);
        // Taking empties the store, so that a second insertion does not type the same keys again.
        EXPECT_TRUE(core.TakeLateKeys().isEmpty()) << "taken once";
        // Reported as keys, as ever: the insertion takes them as text.
        for (const THookEvent& e : fOut)
            EXPECT_TRUE(e.Kind != THookEvent::Char || e.Character == u'x' || e.Character == u'y') << e;
        core.ThreadMessage(WM_BLOCKKEYBORD, 0, 0);
        core.OutputHold(false);
    }
}

// What another program synthesises after our output held the server reached
// the target behind that output, while the block is still on: typed text,
// reported in order with its characters once the block ends, however it ends.
// Our own output is never typed text, and Esc, which cancels, is heard at once.
TEST_F(HookCoreTest, OtherProgramsKeysAfterTheOutputAreTypedTextOnceTheBlockEnds)
{
    const struct {
        const char* name;
        std::function<void(THookCore&)> end;
    } ends[] = {
        {"the program ends the block", [](THookCore& c) { c.ThreadMessage(WM_BLOCKKEYBORD, 0, 0); }},
        {"the watchdog ends it", [](THookCore& c) { c.BlockEndedExternally(); }},
    };
    // Enter blocking is on below, yet under the block this Enter is not kept waiting for an
    // answer: it is thawed and stored like the other keys, and comes out as a plain typed 13.
    THookKeyEvent enter = key(VK_RETURN, true, QStringLiteral("\r"));
    enter.frozen = true; // a grab of ours was still on
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        fOut.clear();
        int thawed = 0;
        THookCore core([this](const THookEvent& ev) {
            if (ev.Kind != THookEvent::Log)
                fOut.push_back(ev);
        });
        core.OnHoldEnd = [&](bool give) { thawed += give ? 1 : 0; };
        core.ThreadMessage(WM_BLOCKENTER, 1, 0);
        core.ThreadMessage(WM_BLOCKKEYBORD, 1, 0);
        core.OutputHold(true);
        // Our own output during the hold; its events are reported at once and marked as injected,
        // without characters.
        core.Key(key('P', true, QStringLiteral("p"), true));
        core.Key(key('P', false, {}, true));
        core.OutputHold(false);
        core.Key(enter);
        core.Key(key(VK_RETURN, false));
        core.Key(key('Q', true, QStringLiteral("q")));
        core.Key(key('Q', false));
        core.Key(key(VK_LEFT, true));
        core.Key(key(VK_LEFT, false));
        core.Button(1, true);
        // Esc is pressed between keys that are stored, yet it appears in during and not again in
        // after.
        core.Key(key(VK_ESCAPE, true, QStringLiteral("\x1b")));
        core.Key(key('W', true, QStringLiteral("w")));
        const std::vector<Posted> during = {THookEvent::BlockChanged(true), down('P', true), up('P', true),
                                            down(VK_ESCAPE)};
        EXPECT_EQ(fOut, during);
        EXPECT_EQ(thawed, 1) << "the keyboard is not kept frozen until the block ends";
        fOut.clear();
        e.end(core);
        // The stored events come in the order they happened, the click between Left and W, and
        // BlockChanged(false) closes the list, so the program has them all before it learns that
        // the block is over.
        const std::vector<Posted> after = {down(VK_RETURN), typed(13, VK_RETURN), up(VK_RETURN), down('Q'),
                                           typed('q', 'Q'), up('Q'), down(VK_LEFT), up(VK_LEFT),
                                           THookEvent::MouseEvent(1, WM_LBUTTONDOWN), down('W'), typed('w', 'W'),
                                           THookEvent::BlockChanged(false)};
        EXPECT_EQ(fOut, after);
        fOut.clear();
        // W was still down when the block ended; its release is reported directly and not stored.
        core.Key(key('W', false));
        EXPECT_EQ(fOut, std::vector<Posted>{up('W')}) << "after the block, at once";
    }
}

// A paste lets other programs go for its target to fetch it: their keys
// since then are the insertion's to take back and type again behind what it
// types on. Taken, their characters are not reported as typed a second time
// when the block ends; keys not taken are, in order.
TEST_F(HookCoreTest, OtherProgramsKeysTakenAfterAHoldsEndAreNotReportedAsTypedAgain)
{
    fCore.ThreadMessage(WM_BLOCKKEYBORD, 1, 0);
    fCore.OutputHold(true);
    // Our own key, standing for the paste. The foreign keys that follow its hold are kept, since
    // no later key of ours comes behind them.
    fCore.Key(key('V', true, QStringLiteral("v"), true));
    fCore.Key(key('V', false, {}, true));
    fCore.OutputHold(false);
    fCore.Key(key('Q', true, QStringLiteral("q")));
    fCore.Key(key('Q', false));
    fCore.Key(key(VK_RETURN, true, QStringLiteral("\r")));
    fCore.Key(key(VK_RETURN, false));
    fCore.OutputHold(true);
    // Q and Enter are taken during the second hold. W comes after it and is not taken.
    EXPECT_EQ(fCore.TakeLateKeys(), (QList<THookLateKey>{{'Q', QStringLiteral("q"), 0}, {VK_RETURN, QStringLiteral("\r"), 0}}));
    fCore.OutputHold(false);
    fCore.Key(key('W', true, QStringLiteral("w")));
    fCore.Key(key('W', false));
    fOut.clear();
    fCore.ThreadMessage(WM_BLOCKKEYBORD, 0, 0);
    std::vector<Posted> after;
    for (const Posted& p : fOut)
        if (p.Kind != THookEvent::Log)
            after.push_back(p);
    // The taken Q and Enter still show up as key events but without typed characters; W, which was
    // not taken, has its character.
    const std::vector<Posted> expected = {down('Q'), up('Q'), down(VK_RETURN), up(VK_RETURN), down('W'),
                                          typed('w', 'W'), up('W'), THookEvent::BlockChanged(false)};
    EXPECT_EQ(after, expected);
}

TEST_F(HookCoreTest, ThePopupGrabWithholdsKeysAndHandsOnThoseThePopupDidNotUse)
{
    struct Row {
        const char* name;
        bool granted;        // the X side got the keyboard
        qint64 replayFrom;   // the program's index of the first key to hand on
        bool quit;           // the program ends instead
        std::vector<quint32> replayed;
    };
    // Presses are numbered from 0 without modifiers: Down is 0, A is 1, B is 2. Handing back from
    // 1 therefore replays A and B, keycodes 165 and 166, while 3 or 9 lies past the last and
    // replays nothing.
    const Row rows[] = {
        {"all used", true, 3, false, {}},
        {"the second and what followed go on", true, 1, false, {165u, 166u}},
        {"an index beyond the keys replays none", true, 9, false, {}},
        {"the program ends: nothing goes out", true, 0, true, {}},
        {"no grab: keys go as ever", false, 0, false, {}},
    };
    for (const Row& row : rows) {
        fOut.clear();
        std::vector<bool> grabs;
        std::vector<quint32> replayed;
        // Stands for the X side: it notes each wish and says whether the keyboard was obtained;
        // for a release the answer is false.
        fCore.OnPopupGrab = [&](bool on) {
            grabs.push_back(on);
            return on && row.granted;
        };
        fCore.OnReplay = [&](const QList<quint32>& keys) { replayed.assign(keys.begin(), keys.end()); };
        // 7 is the number of the request; the answer must carry it whether the grab was granted or
        // not, so that the program can match the two.
        fCore.ThreadMessage(WM_POPUPGRAB, 1, 7);
        EXPECT_EQ(fCore.PopupGrabbed(), row.granted) << row.name;
        ASSERT_FALSE(fOut.empty()) << row.name;
        EXPECT_EQ(fOut.front(), THookEvent::PopupGrabChanged(row.granted, 7))
            << row.name << ": the answer names the request";
        fCore.Key(key(VK_DOWN, true));
        fCore.Key(key(VK_DOWN, false));
        // Shift is a modifier: it gets no index and is not reported as withheld, so A keeps index
        // 1.
        fCore.Key(key(VK_SHIFT, true));
        fCore.Key(key('A', true, QStringLiteral("A")));
        fCore.Key(key('A', false));
        fCore.Key(key(VK_SHIFT, false));
        fCore.Key(key('B', true, QStringLiteral("b")));
        fCore.Key(key('B', false));
        if (row.quit)
            fCore.ThreadMessage(WM_QUIT, 0, 0);
        else
            fCore.ThreadMessage(WM_POPUPGRAB, 0, row.replayFrom);
        EXPECT_FALSE(fCore.PopupGrabbed()) << row.name;
        EXPECT_EQ(replayed, row.replayed) << row.name;
        EXPECT_EQ(grabs, (std::vector<bool>{true, false})) << row.name << ": a refused wish is dropped as well";
        if (!row.granted) {
            EXPECT_NE(std::find(fOut.begin(), fOut.end(), typed(u'b', 'B')), fOut.end()) << row.name;
            continue;
        }
        std::vector<Posted> withheld;
        for (const Posted& e : fOut)
            if (e.Withheld)
                withheld.push_back(e);
        EXPECT_EQ(withheld, (std::vector<Posted>{THookEvent::WithheldKey(VK_DOWN), THookEvent::WithheldKey('A', u'A'),
                                                 THookEvent::WithheldKey('B', u'b')}))
            << row.name << ": presses only, never modifiers or releases; with what they type";
        EXPECT_EQ(std::count_if(fOut.begin(), fOut.end(), [](const Posted& e) { return e.Kind == THookEvent::Char; }),
                  0)
            << row.name << ": a withheld key makes no characters";
        if (!row.quit) {
            EXPECT_EQ(fOut.back(), THookEvent::PopupGrabChanged(false)) << row.name << ": told after the keys went";
        }
    }
}

TEST_F(HookCoreTest, AKeyHandedBackWhileStillHeldGoesOnOnceReleased)
{
    // Steps: "+X" press, "-X" release, "back N" the program hands back from its
    // key N, "grab" a new popup takes the keyboard, "wait N" milliseconds pass,
    // "block" and "unblock" the insertion's keyboard block (a row was chosen).
    struct Row {
        const char* name;
        std::vector<std::string> steps;
        // Counted from 0: with +X, -X, back 0 the keys go during the third step, so the value is
        // 2.
        int replayedAfter; // the step after which the keys went, -1 never
        std::vector<quint8> replayed;
    };
    // Keys go on when those handed back are released: after +X, back 0, +Y, -X the Y is still
    // down, so both wait for step 4. A key the popup used, like D, does not delay them. Without a
    // release, 1000 ms of patience end the wait, and a block ends it at once.
    const Row rows[] = {
        {"released before it is handed back", {"+X", "-X", "back 0"}, 2, {'X'}},
        {"held: goes at its release", {"+X", "back 0", "wait 300", "-X"}, 3, {'X'}},
        {"typed on meanwhile: all go, in order, when all are up", {"+X", "back 0", "+Y", "-X", "-Y"}, 4, {'X', 'Y'}},
        {"a key the popup used may stay held", {"+D", "+X", "-X", "back 1"}, 3, {'X'}},
        {"no release comes: goes after the patience",
         {"+X", "back 0", "wait 999", "wait 1"}, 3, {'X'}},
        {"a new popup: what is owed goes first", {"+X", "back 0", "grab"}, 2, {'X'}},
        // A row was chosen: the insertion counts them and types them after the phrase.
        {"chosen under a block: at once", {"+X", "-X", "block", "back 0", "unblock"}, 3, {'X'}},
        {"still held under a block: at once too", {"+X", "+Y", "-Y", "block", "back 0", "unblock"}, 4, {'X', 'Y'}},
    };
    for (const Row& row : rows) {
        THookCore core{[this](const THookEvent& e) {
            if (e.Kind != THookEvent::Log)
                fOut.push_back(e);
        }};
        qint64 clock = 0;
        // The core takes its time from this clock, so waits pass without delay and the limits can
        // be met to the millisecond.
        core.Now = [&clock] { return clock; };
        int replayedAt = -1;
        std::vector<quint8> replayed;
        bool held = false;
        // The assignment is meant: the result tells the core whether it has the keyboard, and held
        // remembers the last state.
        core.OnPopupGrab = [&](bool on) { return held = on; };
        core.OnReplay = [&](const QList<quint32>& keys) {
            for (quint32 k : keys)
                replayed.push_back(quint8(k - 100));
        };
        bool blocked = false;
        core.OnBlock = [&](bool on) { blocked = on; };
        core.ThreadMessage(WM_POPUPGRAB, 1, 0);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const std::string& step = row.steps[i];
            // Two-character steps name a key: D stands for Down, other letters are their own
            // virtual key. Longer steps such as block are no keys and get 0.
            const quint8 vk = step.size() == 2 ? (step[1] == 'D' ? quint8(VK_DOWN) : quint8(step[1])) : quint8(0);
            if (step[0] == '+' || step[0] == '-')
                core.Key(key(vk, step[0] == '+', QString(QChar(step[1]))));
            else if (step.rfind("back ", 0) == 0) {
                core.ThreadMessage(WM_POPUPGRAB, 0, std::stoi(step.substr(5)));
                // blocked follows OnBlock. With the block on, the popup's grab must be gone by the
                // time the give-back returns, although X may still be held down.
                if (blocked) {
                    EXPECT_FALSE(held) << row.name << ": the insertion's output must reach the target";
                }
            } else if (step == "block" || step == "unblock")
                core.ThreadMessage(WM_BLOCKKEYBORD, step == "block" ? 1 : 0, 0);
            else if (step == "grab")
                core.ThreadMessage(WM_POPUPGRAB, 1, 0);
            else if (step.rfind("wait ", 0) == 0) {
                clock += std::stoi(step.substr(5));
                // The core looks at the clock when Tick is called, so each wait ends with one.
                core.Tick();
            }
            if (replayedAt < 0 && !replayed.empty())
                replayedAt = int(i);
        }
        EXPECT_EQ(replayedAt, row.replayedAfter) << row.name;
        EXPECT_EQ(replayed, row.replayed) << row.name;
        // A row that ends with grab leaves the keyboard taken, by the new popup. In the others it
        // must be free.
        EXPECT_EQ(held, row.steps.back() == "grab") << row.name << ": the keyboard is given back once the keys went";
    }
}

// A phrase hotkey's press keeps the whole keyboard for the popup it may open:
// every key pressed after it is withheld and reported, until the popup claims
// the grab (those keys count as its first), the program answers without one,
// the patience ends or the program quits; then the keys not used go on in order.
TEST_F(HookCoreTest, AHotkeysPressKeepsTheKeyboardUntilItsPopupClaimsItOrItGoesBack)
{
    // Steps: "hotkey" Ctrl+Alt+K pressed and let go, "hold"/"let" its press and
    // release, "rep" a repeat of K while held, "+X"/"-X" a key (D Down, R
    // Return), "claim" the popup's request 5, "back N" the popup gives the
    // keyboard back from its key N, "none" answered without a popup, "wait N"
    // milliseconds pass, "quit" the program ends.
    constexpr quint16 kHotkey = 0x0C00 | 'K';
    struct Row {
        const char* name;
        // 1 catches the hotkey alone, 2 also keeps the keyboard from its press on.
        qint64 mode;      // how the hotkey is caught (WM_BLOCKKEY's lParam)
        bool granted;     // the X side gets the keyboard
        std::vector<std::string> steps;
        std::vector<quint8> replayed;
        int withheld;     // presses reported as withheld
        int grabs;        // times the X side was asked for the keyboard
    };
    // Numbering starts with the first key after the hotkey: in the second row Down is 0, Return 1
    // and X 2, so back 2 sends X on. Repeats of a hotkey held down count as well: three of K and
    // one Down make four withheld presses, and back 4 leaves nothing. The patience is 3000 ms,
    // reached with 2999 and 1.
    const Row rows[] = {
        {"claimed: the keys since the hotkey are the popup's", 2, true,
         {"hotkey", "+D", "-D", "claim", "+R", "-R", "back 2"}, {}, 2, 1},
        {"claimed: a key after the one that closed it goes on", 2, true,
         {"hotkey", "+D", "-D", "claim", "+R", "-R", "+X", "-X", "back 2"}, {'X'}, 3, 1},
        {"no popup: every key goes on, in order", 2, true, {"hotkey", "+D", "-D", "+X", "-X", "none"},
         {VK_DOWN, 'X'}, 2, 1},
        {"unclaimed: the patience ends it", 2, true, {"hotkey", "+X", "-X", "wait 2999", "wait 1"}, {'X'}, 1, 1},
        {"the program ends: nothing goes out", 2, true, {"hotkey", "+X", "-X", "quit"}, {}, 1, 1},
        {"held long: its repeats are the popup's, no second hold", 2, true,
         {"hold", "rep", "rep", "claim", "rep", "let", "+D", "-D", "back 4"}, {}, 4, 1},
        {"caught plainly: nothing kept", 1, true, {"hotkey", "+X", "-X", "none"}, {}, 0, 0},
        {"the X side cannot take it: keys go as ever", 2, false, {"hotkey", "+X", "-X", "none"}, {}, 0, 1},
    };
    for (const Row& row : rows) {
        fOut.clear();
        THookCore core{[this](const THookEvent& e) {
            if (e.Kind != THookEvent::Log)
                fOut.push_back(e);
        }};
        qint64 clock = 0;
        core.Now = [&clock] { return clock; };
        bool held = false;
        int grabs = 0;
        core.OnPopupGrab = [&](bool on) {
            // Adds 1 for a request and 0 for a release, so grabs shows that a claim reuses the
            // keyboard already held instead of asking again.
            grabs += on;
            return held = on && row.granted;
        };
        std::vector<quint8> replayed;
        core.OnReplay = [&](const QList<quint32>& keys) {
            for (quint32 k : keys)
                replayed.push_back(quint8(k - 100));
        };
        core.ThreadMessage(WM_BLOCK, 1, 0);
        core.ThreadMessage(WM_BLOCKKEY, kHotkey, row.mode);
        const auto press = [&](quint8 vk, bool down, bool repeat = false) {
            THookKeyEvent ev = key(vk, down, vk == 'K' ? QStringLiteral("\v") : QString());
            ev.repeat = repeat;
            core.Key(ev);
        };
        for (const std::string& step : row.steps) {
            if (step == "hotkey" || step == "hold") {
                press(VK_CONTROL, true);
                press(VK_MENU, true);
                press('K', true);
            }
            // Not an else: hotkey passes through both blocks and is pressed and let go, while hold
            // and let each do one half.
            if (step == "hotkey" || step == "let") {
                press('K', false);
                press(VK_MENU, false);
                press(VK_CONTROL, false);
            } else if (step == "rep") {
                press('K', true, true);
            } else if (step[0] == '+' || step[0] == '-') {
                const quint8 vk = step[1] == 'D' ? quint8(VK_DOWN) : step[1] == 'R' ? quint8(VK_RETURN) : quint8(step[1]);
                // X needs its text because the rows without a hold look for a typed x below; Down
                // types nothing.
                core.Key(key(vk, step[0] == '+', step[1] == 'R' ? QStringLiteral("\r") : step[1] == 'X' ? QStringLiteral("x") : QString()));
            } else if (step == "claim") {
                core.ThreadMessage(WM_POPUPGRAB, 1, 5);
            } else if (step.rfind("back ", 0) == 0) {
                core.ThreadMessage(WM_POPUPGRAB, 0, std::stoi(step.substr(5)));
            } else if (step == "none") {
                // 2, where 1 asks for the keyboard and 0 gives it back, tells the core that the
                // hotkey was answered without a popup, so the hold need not last out its patience.
                core.ThreadMessage(WM_POPUPGRAB, 2, 0);
            } else if (step.rfind("wait ", 0) == 0) {
                clock += std::stoi(step.substr(5));
                core.Tick();
                if (step == "wait 999") {
                    EXPECT_TRUE(held) << row.name << ": not before the patience ends";
                }
            } else if (step == "quit") {
                core.ThreadMessage(WM_QUIT, 0, 0);
            }
        }
        EXPECT_EQ(replayed, row.replayed) << row.name;
        EXPECT_FALSE(held) << row.name << ": the keyboard is free at the end";
        EXPECT_EQ(grabs, row.grabs) << row.name;
        EXPECT_EQ(std::count_if(fOut.begin(), fOut.end(), [](const Posted& e) { return e.Withheld; }), row.withheld)
            << row.name;
        // The hold that the hotkey's press starts is announced with request 0, as no popup has
        // asked yet; the claim later carries its own number, 5.
        const auto notice = std::find(fOut.begin(), fOut.end(), THookEvent::PopupGrabChanged(true, 0));
        if (row.withheld == 0) {
            EXPECT_EQ(notice, fOut.end()) << row.name << ": no hold, no notice";
            EXPECT_NE(std::find(fOut.begin(), fOut.end(), typed(u'x', 'X')), fOut.end()) << row.name;
            continue;
        }
        const auto hotkey = std::find(fOut.begin(), fOut.end(), down('K'));
        ASSERT_NE(notice, fOut.end()) << row.name;
        EXPECT_LT(hotkey, notice) << row.name << ": the program hears of the hotkey first";
        EXPECT_EQ(std::count(fOut.begin(), fOut.end(), THookEvent::PopupGrabChanged(true, 0)), 1) << row.name;
        const bool claimed = std::find(row.steps.begin(), row.steps.end(), "claim") != row.steps.end();
        EXPECT_EQ(std::count(fOut.begin(), fOut.end(), THookEvent::PopupGrabChanged(true, 5)), claimed ? 1 : 0)
            << row.name << ": the claim is answered at once";
        if (row.steps.back() != "quit") {
            EXPECT_EQ(fOut.back(), THookEvent::PopupGrabChanged(false)) << row.name << ": told after the keys went";
        }
    }
}

// A frozen Enter or Tab is reported with a number the program answers; the
// server is thawed once per frozen press, strictly in the order pressed, and
// never left frozen on a program that does not answer.
TEST_F(HookCoreTest, HeldBackKeysEndInTheOrderPressed)
{
    // Steps: "E" a frozen Enter, "T" a frozen Tab, "e" an Enter our grab missed,
    // "^E" a frozen Ctrl+Enter (a shortcut, not held), "oE" our own frozen Enter,
    // "+N"/"-N" the program gives/drops its N-th held key (from 1), "wait N",
    // "popup", "quit", "nohold" held expansion.
    struct Row {
        const char* name;
        std::vector<std::string> steps;
        std::string ends; // "g" given, "d" dropped, one per thaw, in order
    };
    // In the third row nothing is thawed at -2 or +3, since the first Enter is still open; +1 then
    // ends all three in turn as given, dropped, given. In the fourth, the shortcut and our own key
    // get no number, so -2 means the Tab; they wait in line as well and are given on.
    const Row rows[] = {
        {"given", {"E", "+1"}, "g"},
        {"dropped by the expansion", {"T", "-1"}, "d"},
        {"answered out of order: thawed in order", {"E", "T", "E", "-2", "+3", "+1"}, "gdg"},
        {"a shortcut or our own key goes on in its turn", {"E", "^E", "oE", "T", "+1", "-2"}, "gggd"},
        {"held expansion: frozen keys go on at once", {"nohold", "E", "T"}, "gg"},
        // The window has it: reported as typed there, with no number to answer.
        {"a key the grab missed is no held key and thaws nothing", {"e", "E", "-1"}, "d"},
        {"no answer: given after the patience, a late answer changes nothing",
         {"E", "T", "wait 999", "wait 1", "-1", "wait 999", "+2"}, "gg"},
        {"the next waits from the end of the one before", {"E", "T", "wait 900", "+1", "wait 900"}, "g"},
        {"a popup grab or the end gives what is held", {"E", "popup", "T", "quit"}, "gg"},
    };
    for (const Row& row : rows) {
        THookCore core{[this](const THookEvent& e) {
            if (e.Kind != THookEvent::Log)
                fOut.push_back(e);
        }};
        qint64 clock = 0;
        core.Now = [&clock] { return clock; };
        std::string ends;
        core.OnHoldEnd = [&](bool give) { ends += give ? 'g' : 'd'; };
        // Hold numbers in the order reported; the N of +N and -N picks the N-th, so +2 answers
        // holds[1].
        std::vector<quint32> holds;
        fOut.clear();
        core.ThreadMessage(WM_BLOCKENTER, 1, 0);
        for (const std::string& step : row.steps) {
            const auto press = [&](quint8 vk, bool frozen, bool own = false) {
                THookKeyEvent ev = key(vk, true, vk == VK_RETURN ? QStringLiteral("\r") : QStringLiteral("\t"), own);
                ev.frozen = frozen;
                core.Key(ev);
                THookKeyEvent release = key(vk, false);
                core.Key(release);
            };
            if (step == "E" || step == "T" || step == "e")
                press(step == "T" ? quint8(VK_TAB) : quint8(VK_RETURN), step != "e");
            else if (step == "oE")
                press(VK_RETURN, true, true);
            else if (step == "^E") {
                // With Ctrl down the frozen Enter becomes a shortcut: it is thawed in its turn but
                // is not a held key.
                core.Key(key(VK_CONTROL, true));
                press(VK_RETURN, true);
                core.Key(key(VK_CONTROL, false));
            } else if (step[0] == '+' || step[0] == '-') {
                const size_t n = size_t(std::stoi(step.substr(1)));
                // Stops the test if the core reported fewer held keys than the row counts on,
                // before holds is indexed.
                ASSERT_LE(n, holds.size()) << row.name;
                core.ThreadMessage(WM_HELDKEY, step[0] == '+' ? 1 : 0, holds[n - 1]);
            } else if (step.rfind("wait ", 0) == 0) {
                clock += std::stoi(step.substr(5));
                core.Tick();
            } else if (step == "popup") {
                // Taking the keyboard for a popup must give what is held; the grab is handed back
                // at once so that the following Tab is held as usual.
                core.ThreadMessage(WM_POPUPGRAB, 1, 0);
                core.ThreadMessage(WM_POPUPGRAB, 0, 0);
            } else if (step == "quit") {
                core.ThreadMessage(WM_QUIT, 0, 0);
            } else if (step == "nohold") {
                core.ThreadMessage(WM_HOOKEXPANSION, 1, 0);
            }
            // Read and emptied after each step, so that each hold number is collected once.
            for (const Posted& e : fOut) {
                if (e.Kind == THookEvent::Char && e.Withheld) {
                    EXPECT_NE(e.Hold, 0u) << row.name;
                    holds.push_back(e.Hold);
                }
                if (e.Kind == THookEvent::Char && step == "e") {
                    EXPECT_FALSE(e.Withheld) << row.name;
                }
            }
            fOut.clear();
        }
        EXPECT_EQ(ends, row.ends) << row.name;
        // Keys remain open in just the row that ends with wait 900. There Enter is answered at 900
        // ms and the patience for Tab starts then; at 1800 ms Tab has waited 900 of its 1000 ms.
        EXPECT_EQ(core.HoldsPending(), row.steps.back() == "wait 900") << row.name;
    }
}

// With no X11 display named, SetHook has to return 0, post nothing and give a reason that fits the
// session: a Wayland display leads to Wayland being named, an empty one to DISPLAY.
TEST(X11KeyboardHookSession, RefusesWithoutAnX11DisplayAndSaysWhy)
{
    struct Row {
        const char* wayland;
        const char* expect;
    };
    const Row rows[] = {{"wayland-0", "Wayland"}, {"", "DISPLAY"}};
    const QByteArray display = qgetenv("DISPLAY"), own = qgetenv("VDK_DISPLAY"),
                     wayland = qgetenv("WAYLAND_DISPLAY");
    for (const Row& r : rows) {
        qunsetenv("DISPLAY");
        qunsetenv("VDK_DISPLAY");
        qputenv("WAYLAND_DISPLAY", r.wayland);
        TX11KeyboardHook hook;
        bool posted = false;
        EXPECT_EQ(hook.SetHook([&](const THookEvent&) { posted = true; }), 0u);
        EXPECT_TRUE(hook.FailureReason().contains(QLatin1String(r.expect)))
            << hook.FailureReason().toStdString();
        EXPECT_FALSE(posted);
    }
    // The environment belongs to the whole process, so the values read at the start are written
    // back for the tests that run after this one.
    qputenv("DISPLAY", display);
    qputenv("VDK_DISPLAY", own);
    qputenv("WAYLAND_DISPLAY", wayland);
}
