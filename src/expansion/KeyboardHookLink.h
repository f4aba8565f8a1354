// The program's side of the keyboard hook: installing and removing it, the
// handlers of its window messages, the thread messages that steer it, the
// expansion holds, the insertion's keyboard block and the macro-dialog hand-over.
// Lives on the main thread; the hook's messages arrive as queued calls.
#pragma once

#include "platform/DesktopWindows.h"
#include "platform/KeyboardHook.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QEventLoop;

namespace vdk {

// What the link hands on to the expansion pipeline: the user's keys and
// characters, clicks and the window that phrases go into.
class IHookLinkPipeline {
public:
    virtual ~IHookLinkPipeline() = default;
    // One key event; false when the key must not go on as a character.
    virtual bool ProcKey(quint16 key, bool isChar, bool down, bool injected) = 0;
    // flags: 1 for an extended key.
    virtual void ProcChar(QChar ch, quint8 vk, quint8 flags) = 0;
    // A button pressed in another program's window (513/516/519).
    virtual void MouseDown(int button, qint32 notification) = 0;
    // The hotkey registry's Enabled.
    virtual void SetHotkeysEnabled(bool enabled) = 0;
    virtual TWindowId WndBeforePopup() = 0;
    virtual void SetWndBeforePopup(TWindowId wnd) = 0;
    virtual bool ForceFocus() = 0;
    // The hotkey of the part execution running now; 0 when none runs.
    virtual quint16 PartExecutionHotkey() = 0;
};

// What the link needs of the program around it: its own windows, the tray and
// the user's notices.
class IHookLinkHost {
public:
    virtual ~IHookLinkHost() = default;
    virtual bool IsOwnWindowActive() = 0;
    // A phrase file is loading or saving.
    virtual bool IsFileBusy() = 0;
    virtual bool IsMainWindowVisible() = 0;
    // A click on one of the program's own windows: only the item editor cares.
    virtual bool IsPointerOverOwnWindow() = 0;
    virtual void OwnWindowClicked() = 0;
    virtual void ShowBalloon(const QString& text, int kind, int ms) = 0;
    // The hook could not be set or broke: the reason, for the user and the log.
    virtual void HookFailed(const QString& reason) = 0;
    // The hook watches the keyboard now (its thread reported ready).
    virtual void HookReady() = 0;
    virtual void UpdateStatusBar() = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;
    // The tray's menu and mouse handlers.
    virtual void SetTrayActive(bool active) = 0;
    virtual void HidePopups() = 0;
    virtual void UpdateTrayIcon() = 0;
    // The user's switch changed: the clipboard viewer and the tray item's text follow.
    virtual void UserSwitched(bool disabled) = 0;
};

class TKeyboardHookLink : public QObject {
public:
    TKeyboardHookLink(TKeyboardHook* hook, IHookLinkPipeline& pipeline, IHookLinkHost& host,
                      QObject* parent = nullptr);
    ~TKeyboardHookLink() override;

    // The link's state, as the main window reads and sets it.
    quint32 HookThreadId = 0;
    int HookBlockState = 0;
    bool doHook = true;
    int CharMsgCount = 0;
    quint8 ShiftKeys = 0; // the shift-state set, written only by message 1044
    bool fisPasting = false;
    bool fPasteCanceled = false;
    int DisabledCount = 0;
    bool isTmpDisabled = false;
    bool IsClosing = false;

    bool IsDisabled() const { return fIsDisabled; }
    void SetIsDisabled(bool value);
    bool BlockEnter() const { return fBlockEnter; }
    void SetBlockEnter(bool value);
    // The Enter or Tab being handled now is held back from the target (the
    // setting is on and the hook's grab caught it).
    bool EnterHeldBack() const { return fBlockEnter && fCharWithheld; }
    bool doIgnoreCaps() const { return fDoIgnoreCaps; }
    void SetDoIgnoreCaps(bool value);

    void InstallKeyboardHook();
    void UninstallKeyboardHook();
    void SetExpansionEnabled(bool enabled, bool showBalloon = false, const QString& text = {},
                             bool processMessages = false);
    void SetIsPasting(bool value);
    // A popup's row was chosen: the keyboards are held back from now on, so
    // that what the user types after the choice reaches the target after
    // what the choice inserts. The insertion takes the hold over
    // (SetIsPasting); where none begins, it ends once the event loop runs.
    void HoldKeysForChoice();
    // The insertion running now took over such a hold.
    bool HeldSinceChoice() const { return fHeldSinceChoice; }
    void SetPasteCanceled(bool value);
    // Pumps events until the hook acknowledged the block state, at most 1000 ms.
    void WaitHookBlockState(bool state);
    // Other programs' synthesised keys are not held back with the keyboards:
    // the presses that reached the target after the block's answer and before
    // the output's hold of the server (HoldOtherInput, taken before the call).
    // False when the hook could not tell (keys holds what it saw).
    bool KeysBeforeHold(QList<THookLateKey>& keys);
    // Posted once at start-up in debug mode.
    void PingHook();

    int MacroDialogDepth() const { return fMacroDialogDepth; }
    void SetMacroDialogDepth(int depth);
    void IncMacroDialogDepth() { SetMacroDialogDepth(fMacroDialogDepth + 1); }
    void DecMacroDialogDepth() { SetMacroDialogDepth(fMacroDialogDepth - 1); }
    void MacroDialogActivated();
    void MacroDialogHidden();

    // Sends a thread message to the hook; false when no hook runs.
    bool PostToHook(quint32 msg, quint64 wParam, qint64 lParam = 0);
    // One report of the hook (normally reached through the queue).
    void HandleHookEvent(const THookEvent& event);
    // Gives back Enter or Tab held back by the hook: the hook lets the one it
    // keeps go on as pressed; others are typed with the marker.
    void ReplayKey(quint8 vk, bool extended);

    // The popup at the caret takes (true) or gives back the whole keyboard by the
    // hook's grab. Giving it back with giveCurrentKey, the key being handled now
    // goes on to the target after the grab ends, as do keys withheld after it.
    void SetPopupGrab(bool on, bool giveCurrentKey = false);
    bool PopupGrabWanted() const { return fPopupGrabWanted; }
    // The hook said it holds the keyboard for the popup.
    bool PopupGrabHeld() const { return fPopupGrabHeld; }
    // The key being handled now was withheld from the target by the popup's grab.
    bool CurrentKeyWithheld() const { return fCurrentWithheld >= 0; }
    // Told when the hook reports the popup's grab taken (true) or ended.
    std::function<void(bool held)> OnPopupGrabChanged;
    // Told once the hook answered the latest request for the grab: held, or
    // refused (no hook runs, another client holds the keyboard).
    std::function<void(bool held)> OnPopupGrabAnswered;
    // A press withheld for a popup that takes every key from the hook (the menu
    // of a hotkey): vk, what it types (may be null) and the held modifiers
    // (ShiftKeys' bits). True: the popup used it; false: it goes its usual way.
    std::function<bool(quint16 vk, QChar ch, quint8 shiftKeys)> OnPopupKey;
    // The press of a hotkey that keeps the keyboard was answered without a popup
    // (a phrase goes out instead): the keys typed since go to the target, before
    // anything the answer sends.
    void ReleaseHotkeyKeyboard();

private:
    void wmHookChar(const THookEvent& event);
    void wmHookMouse(const THookEvent& event);
    void wmHookLog(int code, qint64 value);
    void wmHookModifiers(const THookEvent& event);
    void wmHookReady();
    void log(const QString& text, int category, bool stamp = false);

    struct TReceiver;
    TKeyboardHook* fHook;
    IHookLinkPipeline& fPipeline;
    IHookLinkHost& fHost;
    std::shared_ptr<TReceiver> fReceiver;
    bool fIsDisabled = false;
    bool fBlockEnter = true;
    bool fDoIgnoreCaps = false;
    bool fChoiceHold = false;
    bool fHeldSinceChoice = false;
    int fMacroDialogDepth = 0;
    TWindowId fSavedTarget = 0;
    QEventLoop* fBlockWait = nullptr;
    int fBlockWaitState = 0;
    bool fPopupGrabWanted = false;
    bool fPopupGrabHeld = false;
    quint32 fPopupGrabRequest = 0;
    // The hook holds the keyboard since a hotkey's press, for the popup it may open.
    bool fHotkeyHeld = false;
    // Presses withheld meanwhile: the popup's once it asks (in order, before any
    // key behind them), the target's otherwise (the hook hands them on).
    QList<THookEvent> fEarlyKeys;
    bool fEarlyUntilAnswer = false;
    qint64 fWithheldSeen = 0;
    qint64 fCurrentWithheld = -1;
    // The Enter or Tab being handled now, kept by the hook until we answer.
    quint32 fOpenHold = 0;
    bool fHoldAnswered = false;
    bool fCharWithheld = true;
    void answerHold(bool give);
};

} // namespace vdk
