#include "core/ScopedInstance.h"
#include "core/VirtualKeys.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/fake/FakeHookLink.h"
#include "platform/InputSink.h"
#include "platform/SyntheticInput.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"
#include "platform/fake/FakeKeyboardHook.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

class HookLink : public ::testing::Test {
protected:
    void Deliver() { QCoreApplication::processEvents(); }
    QList<quint64> Posted(quint32 msg) const
    {
        QList<quint64> w;
        for (const auto& m : fHook.Of(msg))
            w << m.wParam;
        return w;
    }

    TFakeKeyboardHook fHook;
    TFakeInputSink fSink;
    TFakeDesktopWindows fWindows;
    TScopedInstance<TInputSink> fSinkScope{SetInputSink, &fSink};
    TScopedInstance<TDesktopWindows> fWindowsScope{SetDesktopWindows, &fWindows};
    TFakeHookLinkPipeline fPipeline;
    TFakeHookLinkHost fHost;
    TKeyboardHookLink fLink{&fHook, fPipeline, fHost};
};

} // namespace

TEST_F(HookLink, InstallOnceReadyThenLockAndUnlock)
{
    fLink.InstallKeyboardHook();
    const quint32 first = fLink.HookThreadId;
    ASSERT_NE(first, 0u);
    fLink.InstallKeyboardHook();
    EXPECT_EQ(fHook.Installs, 1) << "second install while a hook runs";

    fLink.SetBlockEnter(true);
    fHook.Received.clear();
    fHook.Post(THookEvent::Ready);
    Deliver();
    EXPECT_EQ(Posted(WM_HOOKIGNORECAPS), QList<quint64>{0});
    EXPECT_EQ(Posted(WM_BLOCKENTER), QList<quint64>{1});
    EXPECT_EQ(fPipeline.HotkeysEnabled, QList<bool>{true});
    EXPECT_EQ(fHost.ReadyCount, 1);

    // Session locked: registry off, hook told to quit; unlocked: a new hook.
    fLink.UninstallKeyboardHook();
    EXPECT_EQ(fLink.HookThreadId, 0u);
    EXPECT_EQ(fPipeline.HotkeysEnabled.last(), false);
    EXPECT_EQ(fHook.Of(WM_QUIT).size(), 1);
    fLink.InstallKeyboardHook();
    EXPECT_NE(fLink.HookThreadId, 0u);
    EXPECT_NE(fLink.HookThreadId, first);
}

TEST_F(HookLink, NoHookOptionAndRefusedHook)
{
    fLink.doHook = false;
    fLink.InstallKeyboardHook();
    EXPECT_EQ(fHook.Installs, 0);
    EXPECT_FALSE(fLink.PostToHook(WM_BLOCK, 1));

    fLink.doHook = true;
    fHook.FailInstall = true;
    fLink.InstallKeyboardHook();
    EXPECT_EQ(fLink.HookThreadId, 0u);
    EXPECT_EQ(fHost.Failures, QStringList{QStringLiteral("fake hook refused")});

    // A hook that breaks later is reported the same way.
    fHook.FailInstall = false;
    fLink.InstallKeyboardHook();
    fHook.Post(THookEvent::Failed);
    Deliver();
    EXPECT_EQ(fHost.Failures.size(), 2);
    EXPECT_EQ(fLink.HookThreadId, 0u);
}

TEST_F(HookLink, NestedHoldsSwitchTheHookOnlyAtTheOutermostLevel)
{
    fLink.InstallKeyboardHook();
    struct Step {
        bool enable;
        int count;
        bool held;
        QList<quint64> posted; // 1033 so far
    };
    const Step steps[] = {
        {false, 1, true, {1}},
        {false, 2, true, {1}},
        {true, 1, true, {1}},     // the inner release keeps the hold
        {true, 0, false, {1, 0}},
        {true, 0, false, {1, 0}}, // an extra release does not go below 0
        {false, 1, true, {1, 0, 1}},
    };
    int row = 0;
    for (const Step& s : steps) {
        fLink.SetExpansionEnabled(s.enable);
        EXPECT_EQ(fLink.DisabledCount, s.count) << "row " << row;
        EXPECT_EQ(fLink.isTmpDisabled, s.held) << "row " << row;
        EXPECT_EQ(fHost.WindowEnabled, !s.held) << "row " << row;
        EXPECT_EQ(fHost.TrayActive, !s.held) << "row " << row;
        EXPECT_EQ(Posted(WM_HOOKEXPANSION), s.posted) << "row " << row;
        ++row;
    }
}

TEST_F(HookLink, CharactersAreSkippedOrPassedOn)
{
    fLink.SetBlockEnter(true);
    enum TSkip { None, Own, Busy, MainVisible, KeyRefused };
    struct Row {
        TSkip skip;
        char16_t ch;
        quint8 vk;
        bool extended;
        QString proc;   // what ProcChar got, empty for nothing
        QString replay; // the key given back, as the input sink saw it; empty for none
    };
    const Row rows[] = {
        {None, 'a', 'A', false, QStringLiteral("97/65/0"), {}},
        {None, 13, VK_RETURN, false, QStringLiteral("13/13/0"), {}},
        {None, 13, VK_RETURN, true, QStringLiteral("13/13/1"), {}},
        {None, 8, VK_BACK, false, QStringLiteral("8/8/0"), {}},
        {None, 27, VK_ESCAPE, false, {}, {}}, // control characters other than 8, 9, 10, 13
        {None, 0x1F, 'A', false, {}, {}},
        {Own, 'a', 'A', false, {}, {}},
        {Own, 13, VK_RETURN, true, {}, QStringLiteral("down 13 ext own")},
        {Own, 9, VK_TAB, false, {}, QStringLiteral("down 9 own")},
        {Busy, 9, VK_TAB, false, {}, QStringLiteral("down 9 own")},
        {MainVisible, 'a', 'A', false, {}, {}},
        {KeyRefused, 13, VK_RETURN, false, {}, QStringLiteral("down 13 own")},
    };
    for (const Row& r : rows) {
        fHost.OwnWindowActive = r.skip == Own;
        fHost.FileBusy = r.skip == Busy;
        fHost.MainWindowVisible = r.skip == MainVisible;
        fPipeline.AcceptKeys = r.skip != KeyRefused;
        fPipeline.Chars.clear();
        fSink.Events.clear();
        // Enter and Tab the hook held back come marked so; only those are given back.
        THookEvent typed = THookEvent::Typed(QChar(r.ch), r.vk, r.extended);
        typed.Withheld = !r.replay.isEmpty();
        fLink.HandleHookEvent(typed);
        EXPECT_EQ(fPipeline.Chars.value(0), r.proc) << "char " << int(r.ch) << " skip " << r.skip;
        EXPECT_EQ(fSink.Events.filter(QStringLiteral("down")).value(0), r.replay)
            << "char " << int(r.ch) << " skip " << r.skip;
    }
    // The user's switch drops characters too; the hook keeps reporting.
    fHost = {};
    fPipeline.AcceptKeys = true;
    fLink.SetIsDisabled(true);
    fPipeline.Chars.clear();
    fLink.HandleHookEvent(THookEvent::Typed(u'b', 'B'));
    EXPECT_TRUE(fPipeline.Chars.isEmpty());
}

// An Enter or Tab the hook still keeps (its report carries a number) is
// answered exactly once: given back when nothing takes it, dropped when an
// expansion does; it is never typed a second time.
TEST_F(HookLink, AKeyTheHookKeepsIsAnsweredOnceAndNeverTypedAgain)
{
    fLink.InstallKeyboardHook();
    fLink.SetBlockEnter(true);
    enum TWay { Skipped, GivenBack, Taken, Failed };
    struct Row {
        const char* name;
        TWay way;
        quint64 answer;
    };
    const Row rows[] = {
        {"skipped in our own window", Skipped, 1},
        {"no phrase: the matcher gives it back", GivenBack, 1},
        {"an expansion takes it", Taken, 0},
        {"the matcher fails: the key still goes on", Failed, 1},
    };
    quint32 hold = 40;
    for (const Row& r : rows) {
        fHost.OwnWindowActive = r.way == Skipped;
        fPipeline.OnChar = [&](QChar, quint8 vk, quint8 flags) {
            if (r.way == GivenBack) {
                fLink.ReplayKey(vk, flags == 1);
                fLink.ReplayKey(vk, flags == 1);
            } else if (r.way == Failed) {
                throw std::runtime_error("matcher");
            }
        };
        fHook.Received.clear();
        fSink.Events.clear();
        THookEvent typed = THookEvent::Typed(QChar(u'\r'), VK_RETURN);
        typed.Withheld = true;
        typed.Hold = ++hold;
        try {
            fLink.HandleHookEvent(typed);
        } catch (const std::runtime_error&) {
        }
        ASSERT_EQ(fHook.Of(WM_HELDKEY).size(), 1) << r.name;
        EXPECT_EQ(fHook.Of(WM_HELDKEY).first().wParam, r.answer) << r.name;
        EXPECT_EQ(fHook.Of(WM_HELDKEY).first().lParam, qint64(hold)) << r.name;
        // The second give-back of the same key found nothing more to give.
        EXPECT_TRUE(fSink.Events.filter(QStringLiteral("down 13")).isEmpty()) << r.name << ": typed again";
    }
    fPipeline.OnChar = nullptr;
    fHost = {};
}

// An Enter the hook's grab missed is in the window already: while it is
// handled it is no held-back key, whatever the setting says.
TEST_F(HookLink, OnlyAnEnterTheHookKeepsCountsAsHeldBack)
{
    struct Row {
        bool blockEnter, withheld, heldBack;
    };
    for (const Row r : {Row{true, true, true}, Row{true, false, false}, Row{false, false, false}}) {
        fLink.SetBlockEnter(r.blockEnter);
        bool seen = !r.heldBack;
        fPipeline.OnChar = [&](QChar, quint8, quint8) { seen = fLink.EnterHeldBack(); };
        THookEvent typed = THookEvent::Typed(QChar(u'\r'), VK_RETURN);
        typed.Withheld = r.withheld;
        fLink.HandleHookEvent(typed);
        EXPECT_EQ(seen, r.heldBack) << r.blockEnter << r.withheld;
        // Outside a key's handling the setting speaks.
        EXPECT_EQ(fLink.EnterHeldBack(), r.blockEnter);
    }
    fPipeline.OnChar = nullptr;
}

TEST_F(HookLink, ModifierMessagesReplaceTheShiftState)
{
    fLink.ShiftKeys = 0x20 | 0x02;
    fLink.HandleHookEvent(THookEvent::ModifiersChanged(VK_LCONTROL, hmCtrl | hmWin));
    EXPECT_EQ(fLink.ShiftKeys, 0x08 | 0x10);
    fLink.HandleHookEvent(THookEvent::ModifiersChanged(VK_LCONTROL, 0));
    EXPECT_EQ(fLink.ShiftKeys, 0) << "Caps Lock is cleared as well";
}

TEST_F(HookLink, PastingBlocksTheKeyboardAndCancelReleasesIt)
{
    fLink.InstallKeyboardHook();
    fLink.SetIsPasting(true);
    fLink.WaitHookBlockState(true);
    EXPECT_EQ(fLink.HookBlockState, 1);
    KeyTypingAbort = false;
    fLink.SetPasteCanceled(true);
    EXPECT_TRUE(KeyTypingAbort);
    EXPECT_EQ(Posted(WM_BLOCKKEYBORD), (QList<quint64>{1, 0}));
    Deliver();
    EXPECT_EQ(fLink.HookBlockState, 0);

    // An unanswered block does not hold the insertion for ever.
    fHook.AcknowledgeBlock = false;
    fLink.SetIsPasting(true);
    fLink.WaitHookBlockState(true);
    EXPECT_EQ(fLink.HookBlockState, 0);
}

TEST_F(HookLink, UserSwitchBalloonsOnlyOnChange)
{
    fLink.SetIsDisabled(false);
    EXPECT_TRUE(fHost.Balloons.isEmpty());
    fLink.SetIsDisabled(true);
    fLink.SetIsDisabled(true);
    fLink.SetIsDisabled(false);
    EXPECT_EQ(fHost.Balloons.size(), 2);
    EXPECT_EQ(fPipeline.HotkeysEnabled, (QList<bool>{true, false, false, true}));
    EXPECT_EQ(fHost.UserSwitches, (QList<bool>{false, true, true, false}));
}

TEST_F(HookLink, BlockedModifierOfAPartExecutionHotkeyReleasesModifiers)
{
    fPipeline.RunningPartHotkey = 0x400 | 'E'; // Ctrl+E
    fSink.State = ssCtrl;
    fLink.HandleHookEvent(THookEvent::LogLine(9, VK_LSHIFT));
    EXPECT_TRUE(fSink.Events.isEmpty()) << "Shift is not part of the hotkey";
    fLink.HandleHookEvent(THookEvent::LogLine(9, VK_LCONTROL));
    EXPECT_TRUE(fSink.Events.contains(QStringLiteral("up 17 own")));
    EXPECT_EQ(fSink.Events.first(), QStringLiteral("block on"));
    EXPECT_EQ(fSink.Events.last(), QStringLiteral("block off"));
}

TEST_F(HookLink, MacroDialogsHandTheKeyboardOverAndBack)
{
    fLink.InstallKeyboardHook();
    fPipeline.Target = 42;
    fWindows.Windows.insert(42, {});
    fPipeline.Focus = true;
    fLink.MacroDialogActivated();
    fPipeline.Target = 7; // the dialog became the window before the popup
    fLink.MacroDialogActivated();
    fLink.MacroDialogHidden();
    EXPECT_EQ(fLink.MacroDialogDepth(), 1);
    fLink.MacroDialogHidden();
    EXPECT_EQ(fLink.MacroDialogDepth(), 0);
    EXPECT_EQ(fPipeline.Target, 42u) << "the first target is restored";
    EXPECT_EQ(Posted(WM_BLOCKKEYBORD), (QList<quint64>{0, 0, 1, 1}));
    fLink.DecMacroDialogDepth();
    EXPECT_EQ(fLink.MacroDialogDepth(), 0);
}

// The hook holds the keyboard from a phrase hotkey's press on. Keys it reports
// meanwhile reach the hotkey's popup once the hook has answered the popup's
// request, in the order pressed and before any key behind them; without a
// popup the keyboard goes back once the hotkey was handled.
TEST_F(HookLink, KeysPressedSinceAHotkeyReachItsPopupInOrderOrGoBack)
{
    fLink.InstallKeyboardHook();
    fHook.AnswerPopupGrab = false;
    // Steps: "notice" the hook holds the keyboard for a hotkey, "+X" a press it
    // withheld (D Down, R Return), "ask" the popup opens and asks for the
    // keyboard, "answer" the hook answers that, "handled" the hotkey's handling
    // is over, "back" the hook gave the keyboard back.
    struct Row {
        const char* name;
        std::vector<std::string> steps;
        QStringList popup;          // what the popup got, "answered" marking the answer
        QList<quint64> grabs;       // WM_POPUPGRAB's wParams
        qint64 givenBackFrom;       // lParam of a wParam 0, -1 none
    };
    const Row rows[] = {
        {"asked before the notice came", {"ask", "notice", "+D", "+X", "answer"},
         {"answered", "key 40", "key 88"}, {1}, -1},
        {"noticed, then asked: keys behind the request wait their turn", {"notice", "+D", "ask", "+X", "answer", "+Y"},
         {"answered", "key 40", "key 88", "key 89"}, {1}, -1},
        {"no popup: the keyboard goes back once the hotkey was handled", {"notice", "+D", "handled", "+X"}, {}, {2}, -1},
        {"a key that closes the popup leaves the rest to the hook", {"notice", "+R", "+X", "ask", "answer"},
         {"answered", "key 13"}, {1, 0}, 1},
        {"given back by the hook before the popup asked: its keys went to the target",
         {"notice", "+D", "back", "ask", "+X", "answer"}, {"key 88", "answered"}, {1}, -1},
    };
    for (const Row& row : rows) {
        QStringList popup;
        bool open = false;
        fLink.OnPopupKey = [&](quint16 vk, QChar, quint8) {
            if (!open)
                return false;
            popup << QStringLiteral("key %1").arg(vk);
            if (vk == VK_RETURN) {
                open = false;
                fLink.SetPopupGrab(false);
            }
            return true;
        };
        Deliver(); // what the hook said about the row before
        fHook.Received.clear();
        fPipeline.Keys.clear();
        for (const std::string& step : row.steps) {
            if (step == "notice") {
                fLink.HandleHookEvent(THookEvent::PopupGrabChanged(true, 0));
            } else if (step[0] == '+') {
                const quint16 vk = step[1] == 'D' ? quint16(VK_DOWN) : step[1] == 'R' ? quint16(VK_RETURN) : quint16(step[1]);
                fLink.HandleHookEvent(THookEvent::WithheldKey(vk));
            } else if (step == "ask") {
                open = true;
                fLink.SetPopupGrab(true);
            } else if (step == "answer") {
                popup << QStringLiteral("answered");
                fLink.HandleHookEvent(THookEvent::PopupGrabChanged(true, quint32(fHook.Of(WM_POPUPGRAB).last().lParam)));
            } else if (step == "handled") {
                Deliver();
            } else if (step == "back") {
                fLink.HandleHookEvent(THookEvent::PopupGrabChanged(false));
            }
        }
        Deliver();
        EXPECT_EQ(popup, row.popup) << row.name;
        QList<quint64> grabs;
        qint64 from = -1;
        for (const auto& m : fHook.Of(WM_POPUPGRAB)) {
            grabs << m.wParam;
            if (m.wParam == 0)
                from = m.lParam;
        }
        EXPECT_EQ(grabs, row.grabs) << row.name;
        EXPECT_EQ(from, row.givenBackFrom) << row.name;
        EXPECT_TRUE(fPipeline.Keys.filter(QStringLiteral("down")).isEmpty()) << row.name << ": never typed text";
        if (open)
            fLink.SetPopupGrab(false);
        fLink.HandleHookEvent(THookEvent::PopupGrabChanged(false));
    }
    fLink.OnPopupKey = nullptr;
}
