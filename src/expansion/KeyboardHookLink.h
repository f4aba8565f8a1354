// The program's side of the keyboard hook: installing and removing it, the
// handlers of its window messages, the thread messages that steer it, the
// expansion holds, the insertion's keyboard block and the macro-dialog hand-over.
// Lives on the main thread; the hook's messages arrive as queued calls.
#pragma once

#include "platform/DesktopWindows.h"
#include "platform/KeyboardHook.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QEventLoop;

namespace vdk {

class TKeyboardHookLink : public QObject {
public:
    explicit TKeyboardHookLink(TKeyboardHook* hook, QObject* parent = nullptr);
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
    bool doIgnoreCaps() const { return fDoIgnoreCaps; }
    void SetDoIgnoreCaps(bool value);

    void InstallKeyboardHook();
    void UninstallKeyboardHook();
    void SetExpansionEnabled(bool enabled, bool showBalloon = false, const QString& text = {},
                             bool processMessages = false);
    void SetIsPasting(bool value);
    void SetPasteCanceled(bool value);
    // Pumps events until the hook acknowledged the block state, at most 1000 ms.
    void WaitHookBlockState(bool state);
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
    // One window message from the hook (normally reached through the queue).
    void HandleHookMessage(quint32 msg, quint64 wParam, qint64 lParam);

    // What the rest of the program does with the hook's reports; each is called
    // only when set.
    std::function<bool()> IsOwnWindowActive;
    std::function<bool()> IsFileBusy;          // a phrase file is loading or saving
    std::function<bool()> IsMainWindowVisible;
    std::function<bool(quint16 key, bool isChar, bool down, bool injected)> ProcKey;
    std::function<void(QChar ch, quint8 vk, quint8 flags)> ProcChar;
    std::function<void(bool enabled)> SetHotkeysEnabled; // the hotkey registry's Enabled
    std::function<void(const QString& text, int kind, int ms)> ShowBalloon;
    // The hook could not be set or broke: the reason, for the user and the log.
    std::function<void(const QString& reason)> OnHookFailed;
    // The hook watches the keyboard now (its thread reported ready).
    std::function<void()> OnHookReady;
    // A click on one of the program's own windows: only the item editor cares.
    std::function<bool()> IsPointerOverOwnWindow;
    std::function<void()> OnOwnWindowClick;
    std::function<void(int button, qint64 notification)> OnMouseDown;  // 513/516/519
    std::function<void(int button, qint64 notification)> OnMouseOther;
    std::function<quint16()> PartExecutionHotkey; // 0 when none runs
    std::function<void()> UpdateStatusBar;
    std::function<void(bool enabled)> SetWindowEnabled;
    std::function<void(bool enabled)> SetTrayActive; // tray menu and mouse handlers
    std::function<void()> HidePopups;
    std::function<void()> UpdateTrayIcon;
    std::function<void(bool disabled)> OnUserSwitch; // clipboard viewer, tray item text
    std::function<TWindowId()> WndBeforePopup;
    std::function<void(TWindowId)> SetWndBeforePopup;
    std::function<bool()> ForceFocus;
    // Gives back Enter or Tab held back by the hook; by default typed with the marker.
    std::function<void(quint8 vk, bool extended)> ReplayKey;

private:
    void wmHookChar(quint64 wParam, qint64 lParam);
    void wmHookMouse(quint64 wParam, qint64 lParam);
    void wmHookLog(int code, qint64 value);
    void wmHookModifiers(quint64 wParam, qint64 lParam);
    void wmHookReady();
    void log(const QString& text, int category, bool stamp = false);

    struct TReceiver;
    TKeyboardHook* fHook;
    std::shared_ptr<TReceiver> fReceiver;
    bool fIsDisabled = false;
    bool fBlockEnter = true;
    bool fDoIgnoreCaps = false;
    int fMacroDialogDepth = 0;
    TWindowId fSavedTarget = 0;
    QEventLoop* fBlockWait = nullptr;
    int fBlockWaitState = 0;
};

} // namespace vdk
