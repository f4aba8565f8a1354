#include "core/ScopedInstance.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/InputSink.h"
#include "platform/SyntheticInput.h"
#include "platform/VirtualKeys.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"
#include "platform/fake/FakeKeyboardHook.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

class HookLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        fLink.SetHotkeysEnabled = [this](bool on) {
            fHotkeys << on;
            fLink.PostToHook(WM_BLOCK, on ? 1 : 0);
        };
        fLink.ShowBalloon = [this](const QString& text, int, int) { fBalloons << text; };
        fLink.SetWindowEnabled = [this](bool on) { fWindowEnabled = on; };
        fLink.ProcChar = [this](QChar c, quint8 vk, quint8 flags) {
            fChars << QStringLiteral("%1/%2/%3").arg(c.unicode()).arg(vk).arg(flags);
        };
        fLink.OnHookFailed = [this](const QString& reason) { fFailures << reason; };
    }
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
    TKeyboardHookLink fLink{&fHook};
    QList<bool> fHotkeys;
    QStringList fBalloons;
    QStringList fChars;
    QStringList fFailures;
    bool fWindowEnabled = true;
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
    fHook.Post(WM_HOOKREADY);
    Deliver();
    EXPECT_EQ(Posted(WM_HOOKIGNORECAPS), QList<quint64>{0});
    EXPECT_EQ(Posted(WM_BLOCKENTER), QList<quint64>{1});
    EXPECT_EQ(fHotkeys, QList<bool>{true});

    // Session locked: registry off, hook told to quit; unlocked: a new hook.
    fLink.UninstallKeyboardHook();
    EXPECT_EQ(fLink.HookThreadId, 0u);
    EXPECT_EQ(Posted(WM_BLOCK).last(), 0u);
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
    EXPECT_EQ(fFailures, QStringList{QStringLiteral("fake hook refused")});

    // A hook that breaks later is reported the same way.
    fHook.FailInstall = false;
    fLink.InstallKeyboardHook();
    fHook.Post(WM_HOOKFAILED);
    Deliver();
    EXPECT_EQ(fFailures.size(), 2);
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
        EXPECT_EQ(fWindowEnabled, !s.held) << "row " << row;
        EXPECT_EQ(Posted(WM_HOOKEXPANSION), s.posted) << "row " << row;
        ++row;
    }
}

TEST_F(HookLink, CharactersAreSkippedOrPassedOn)
{
    bool ownWindow = false;
    fLink.IsOwnWindowActive = [&] { return ownWindow; };
    QList<QString> replayed;
    fLink.ReplayKey = [&](quint8 vk, bool ext) { replayed << QStringLiteral("%1%2").arg(vk).arg(ext ? "e" : ""); };
    fLink.SetBlockEnter(true);
    struct Row {
        bool own;
        quint64 ch;
        qint64 lParam;
        QString proc;   // what ProcChar got, empty for nothing
        QString replay; // key given back, empty for none
    };
    const Row rows[] = {
        {false, 'a', 'A', QStringLiteral("97/65/0"), {}},
        {false, 13, VK_RETURN, QStringLiteral("13/13/0"), {}},
        {false, 8, VK_BACK, QStringLiteral("8/8/0"), {}},
        {false, 27, VK_ESCAPE, {}, {}},        // control characters other than 8, 9, 10, 13
        {false, 0x1F, 'A', {}, {}},
        {true, 'a', 'A', {}, {}},
        {true, 13, VK_RETURN | 0x100, {}, QStringLiteral("13e")},
        {true, 9, VK_TAB, {}, QStringLiteral("9")},
    };
    for (const Row& r : rows) {
        ownWindow = r.own;
        fChars.clear();
        replayed.clear();
        fLink.HandleHookMessage(WM_HOOKCHAR, r.ch, r.lParam);
        EXPECT_EQ(fChars.value(0), r.proc) << "char " << r.ch << " own " << r.own;
        EXPECT_EQ(replayed.value(0), r.replay) << "char " << r.ch << " own " << r.own;
    }
    // The user's switch drops characters too; the hook keeps reporting.
    ownWindow = false;
    fLink.SetIsDisabled(true);
    fChars.clear();
    fLink.HandleHookMessage(WM_HOOKCHAR, 'b', 'B');
    EXPECT_TRUE(fChars.isEmpty());
}

TEST_F(HookLink, ModifierMessagesReplaceTheShiftState)
{
    fLink.ShiftKeys = 0x20 | 0x02;
    fLink.HandleHookMessage(WM_HOOKMODIFIERS, VK_LCONTROL, hmCtrl | hmWin);
    EXPECT_EQ(fLink.ShiftKeys, 0x08 | 0x10);
    fLink.HandleHookMessage(WM_HOOKMODIFIERS, VK_LCONTROL, 0);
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
    EXPECT_TRUE(fBalloons.isEmpty());
    fLink.SetIsDisabled(true);
    fLink.SetIsDisabled(true);
    fLink.SetIsDisabled(false);
    EXPECT_EQ(fBalloons.size(), 2);
    EXPECT_EQ(fHotkeys, (QList<bool>{true, false, false, true}));
}

TEST_F(HookLink, BlockedModifierOfAPartExecutionHotkeyReleasesModifiers)
{
    quint16 running = 0x400 | 'E'; // Ctrl+E
    fLink.PartExecutionHotkey = [&] { return running; };
    fSink.State = ssCtrl;
    fLink.HandleHookMessage(WM_HOOKLOG, 9, VK_LSHIFT);
    EXPECT_TRUE(fSink.Events.isEmpty()) << "Shift is not part of the hotkey";
    fLink.HandleHookMessage(WM_HOOKLOG, 9, VK_LCONTROL);
    EXPECT_TRUE(fSink.Events.contains(QStringLiteral("up 17 own")));
    EXPECT_EQ(fSink.Events.first(), QStringLiteral("block on"));
    EXPECT_EQ(fSink.Events.last(), QStringLiteral("block off"));
}

TEST_F(HookLink, MacroDialogsHandTheKeyboardOverAndBack)
{
    fLink.InstallKeyboardHook();
    TWindowId target = 42;
    fWindows.Windows.insert(42, {});
    fLink.WndBeforePopup = [&] { return target; };
    fLink.SetWndBeforePopup = [&](TWindowId w) { target = w; };
    fLink.ForceFocus = [] { return true; };
    fLink.MacroDialogActivated();
    target = 7; // the dialog became the window before the popup
    fLink.MacroDialogActivated();
    fLink.MacroDialogHidden();
    EXPECT_EQ(fLink.MacroDialogDepth(), 1);
    fLink.MacroDialogHidden();
    EXPECT_EQ(fLink.MacroDialogDepth(), 0);
    EXPECT_EQ(target, 42u) << "the first target is restored";
    EXPECT_EQ(Posted(WM_BLOCKKEYBORD), (QList<quint64>{0, 0, 1, 1}));
    fLink.DecMacroDialogDepth();
    EXPECT_EQ(fLink.MacroDialogDepth(), 0);
}
