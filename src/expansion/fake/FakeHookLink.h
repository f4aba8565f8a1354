// Both sides of the keyboard-hook link for tests: they answer from their fields
// and record what the link told them.
#pragma once

#include "expansion/KeyboardHookLink.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace vdk {

// Base is IHookLinkHost or an interface that extends it.
template <typename Base>
class TFakeHookLinkHostOf : public Base {
public:
    // These four are answers a test sets; no call of the link changes them.
    bool OwnWindowActive = false;
    bool FileBusy = false;
    bool MainWindowVisible = false;
    bool PointerOverOwnWindow = false;

    QStringList Balloons;
    QStringList Failures;
    int ReadyCount = 0;
    int OwnWindowClicks = 0;
    int PopupsHidden = 0;
    int TrayIconUpdates = 0;
    // This and TrayActive keep just the last state they were told, while UserSwitches keeps each
    // call in order.
    bool WindowEnabled = true;
    bool TrayActive = true;
    QList<bool> UserSwitches;

    bool IsOwnWindowActive() override { return OwnWindowActive; }
    bool IsFileBusy() override { return FileBusy; }
    bool IsMainWindowVisible() override { return MainWindowVisible; }
    bool IsPointerOverOwnWindow() override { return PointerOverOwnWindow; }
    void OwnWindowClicked() override { ++OwnWindowClicks; }
    // Empty texts are recorded too, unlike in TFakeInsertionHost; the two numbers are dropped.
    void ShowBalloon(const QString& text, int, int) override { Balloons << text; }
    void HookFailed(const QString& reason) override { Failures << reason; }
    void HookReady() override { ++ReadyCount; }
    // Leaves no record, so a test cannot tell whether it was called.
    void UpdateStatusBar() override {}
    void SetWindowEnabled(bool enabled) override { WindowEnabled = enabled; }
    void SetTrayActive(bool active) override { TrayActive = active; }
    void HidePopups() override { ++PopupsHidden; }
    void UpdateTrayIcon() override { ++TrayIconUpdates; }
    void UserSwitched(bool disabled) override { UserSwitches << disabled; }
};
using TFakeHookLinkHost = TFakeHookLinkHostOf<IHookLinkHost>;

// Takes the place of the mirror and matcher behind the link. It filters nothing: each key,
// character and click is noted as it comes, and the answers come from the fields.
class TFakeHookLinkPipeline : public IHookLinkPipeline {
public:
    bool AcceptKeys = true; // ProcKey's answer
    // Read by WndBeforePopup and written by SetWndBeforePopup, so the link gets back what it
    // stored and a test can see or preset it.
    TWindowId Target = 0;
    bool Focus = false;
    quint16 RunningPartHotkey = 0;

    QStringList Keys;  // "down 65", "up 65 injected", "char 65"
    QStringList Chars; // "unicode/vk/flags"
    QList<int> Clicks; // buttons
    QList<bool> HotkeysEnabled;
    // Runs as ProcChar ends: a test's matcher gives a key back or throws there.
    std::function<void(QChar ch, quint8 vk, quint8 flags)> OnChar;

    bool ProcKey(quint16 key, bool isChar, bool down, bool injected) override
    {
        // Noted before the answer, so refused keys show up as well. isChar outranks down: a
        // character event for key 65 reads "char 65" either way, while an injected release reads
        // "up 65 injected".
        Keys << QStringLiteral("%1 %2%3")
                    .arg(isChar ? QStringLiteral("char") : down ? QStringLiteral("down") : QStringLiteral("up"))
                    .arg(key)
                    .arg(injected ? QStringLiteral(" injected") : QString());
        return AcceptKeys;
    }
    void ProcChar(QChar ch, quint8 vk, quint8 flags) override
    {
        // The character comes as its Unicode number: 'a' with key 65 and flags 0 gives "97/65/0".
        Chars << QStringLiteral("%1/%2/%3").arg(ch.unicode()).arg(vk).arg(flags);
        // Runs after the entry is made, so a callback that throws still leaves its character in
        // Chars. An unset callback must be skipped, as calling an empty std::function throws.
        if (OnChar)
            OnChar(ch, vk, flags);
    }
    void MouseDown(int button, qint32) override { Clicks << button; }
    void SetHotkeysEnabled(bool enabled) override { HotkeysEnabled << enabled; }
    TWindowId WndBeforePopup() override { return Target; }
    void SetWndBeforePopup(TWindowId wnd) override { Target = wnd; }
    bool ForceFocus() override { return Focus; }
    quint16 PartExecutionHotkey() override { return RunningPartHotkey; }
};

} // namespace vdk
