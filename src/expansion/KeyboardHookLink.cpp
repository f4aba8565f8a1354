#include "expansion/KeyboardHookLink.h"

#include "expansion/HKEngine.h"

#include "core/Logger.h"
#include "core/VirtualKeys.h"
#include "lang/LangTexts.h"
#include "macros/EventMonitor.h"
#include "platform/InputSink.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <exception>
#include <mutex>
#include <utility>

namespace vdk {

// The hook thread posts through this; the link may be gone by then.
struct TKeyboardHookLink::TReceiver {
    std::mutex mutex;
    TKeyboardHookLink* link = nullptr;
};

TKeyboardHookLink::TKeyboardHookLink(TKeyboardHook* hook, IHookLinkPipeline& pipeline, IHookLinkHost& host,
                                     QObject* parent)
    : QObject(parent)
    , fHook(hook)
    , fPipeline(pipeline)
    , fHost(host)
    , fReceiver(std::make_shared<TReceiver>())
{
    fReceiver->link = this;
}

TKeyboardHookLink::~TKeyboardHookLink()
{
    std::lock_guard lock(fReceiver->mutex);
    fReceiver->link = nullptr;
}

void TKeyboardHookLink::log(const QString& text, int category, bool stamp)
{
    DebugLog().Add(text, stamp, category);
}

bool TKeyboardHookLink::PostToHook(quint32 msg, quint64 wParam, qint64 lParam)
{
    if (!fHook || HookThreadId == 0)
        return false;
    // Keys let through again must come after all our own output.
    if (msg == WM_BLOCKKEYBORD && wParam == 0)
        if (TInputSink* sink = InputSink())
            sink->Settle();
    return fHook->PostThreadMessage(HookThreadId, msg, wParam, lParam);
}

void TKeyboardHookLink::InstallKeyboardHook()
{
    if (!doHook || HookThreadId != 0 || !fHook)
        return;
    CharMsgCount = 0;
    HookThreadId = fHook->SetHook([receiver = fReceiver](const THookEvent& event) {
        std::lock_guard lock(receiver->mutex);
        if (TKeyboardHookLink* link = receiver->link)
            QMetaObject::invokeMethod(
                link, [link, event] { link->HandleHookEvent(event); }, Qt::QueuedConnection);
    });
    if (HookThreadId == 0) {
        const QString reason = fHook->FailureReason();
        log(QStringLiteral("Unable to set keyboard hook: ") + reason, TLogger::General);
        fHost.HookFailed(reason);
    }
}

void TKeyboardHookLink::UninstallKeyboardHook()
{
    fPipeline.SetHotkeysEnabled(false);
    PostToHook(WM_QUIT, 0);
    HookThreadId = 0;
}

void TKeyboardHookLink::SetExpansionEnabled(bool enabled, bool showBalloon, const QString& text,
                                            bool processMessages)
{
    // Holds nest: only the first hold and the last release switch the hook and
    // the window, and an unmatched release cannot push the count below 0 (which
    // would make the next hold hold nothing).
    const bool wasHeld = DisabledCount > 0;
    if (enabled)
        DisabledCount = qMax(0, DisabledCount - 1);
    else
        ++DisabledCount;
    isTmpDisabled = DisabledCount > 0;
    const bool changed = wasHeld != isTmpDisabled;
    if (changed)
        PostToHook(WM_HOOKEXPANSION, isTmpDisabled ? 1 : 0);
    fHost.UpdateStatusBar();
    log(QStringLiteral("Vondraskellin %1 [%2]").arg(enabled ? "enabled" : "disabled").arg(DisabledCount),
        TLogger::General);
    if (changed)
        fHost.SetWindowEnabled(!isTmpDisabled);
    if (!enabled)
        fHost.HidePopups();
    if (changed)
        fHost.SetTrayActive(!isTmpDisabled);
    fHost.UpdateTrayIcon();
    if (processMessages)
        QCoreApplication::processEvents();
    if (showBalloon)
        fHost.ShowBalloon(text, 0, 2000);
}

void TKeyboardHookLink::SetIsPasting(bool value)
{
    fisPasting = value;
    fHeldSinceChoice = value && fChoiceHold;
    fChoiceHold = false;
    PostToHook(WM_BLOCKKEYBORD, value ? 1 : 0);
}

void TKeyboardHookLink::HoldKeysForChoice()
{
    if (fisPasting || fChoiceHold || HookThreadId == 0)
        return;
    fChoiceHold = true;
    PostToHook(WM_BLOCKKEYBORD, 1);
    // A choice that inserts nothing (a folder, a command) leaves the keyboard as it was.
    QTimer::singleShot(0, this, [this] {
        if (std::exchange(fChoiceHold, false))
            PostToHook(WM_BLOCKKEYBORD, 0);
    });
}

void TKeyboardHookLink::SetPasteCanceled(bool value)
{
    fPasteCanceled = value;
    if (value) {
        KeyTypingAbort = true;
        PostToHook(WM_BLOCKKEYBORD, 0);
    }
}

void TKeyboardHookLink::WaitHookBlockState(bool state)
{
    const int wanted = state ? 1 : 0;
    if (HookBlockState == wanted || HookThreadId == 0)
        return;
    QEventLoop loop;
    QEventLoop* outer = fBlockWait;
    const int outerState = fBlockWaitState;
    fBlockWait = &loop;
    fBlockWaitState = wanted;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    fBlockWait = outer;
    fBlockWaitState = outerState;
}

bool TKeyboardHookLink::KeysBeforeHold(QList<THookLateKey>& keys)
{
    keys.clear();
    if (!fHook || HookThreadId == 0)
        return true;
    // The server has the hold once it answered a round trip after it.
    if (TInputSink* sink = InputSink())
        sink->Flush();
    return fHook->KeysBeforeHold(keys, 250);
}

void TKeyboardHookLink::PingHook()
{
    PostToHook(WM_HOOKPING, 0);
}

void TKeyboardHookLink::SetIsDisabled(bool value)
{
    const bool changed = value != fIsDisabled;
    fIsDisabled = value;
    fPipeline.SetHotkeysEnabled(!value);
    fHost.UserSwitched(value);
    if (changed)
        fHost.ShowBalloon(vdklang::Text(value ? 870 : 2829), 0, 2000);
}

void TKeyboardHookLink::SetBlockEnter(bool value)
{
    fBlockEnter = value;
    PostToHook(WM_BLOCKENTER, value ? 1 : 0);
}

void TKeyboardHookLink::SetDoIgnoreCaps(bool value)
{
    fDoIgnoreCaps = value;
    PostToHook(WM_HOOKIGNORECAPS, value ? 1 : 0);
}

void TKeyboardHookLink::SetMacroDialogDepth(int depth)
{
    depth = qMax(0, depth);
    if (fMacroDialogDepth == 0 && depth > 0)
        fSavedTarget = fPipeline.WndBeforePopup();
    else if (fMacroDialogDepth > 0 && depth == 0)
        fPipeline.SetWndBeforePopup(fSavedTarget);
    fMacroDialogDepth = depth;
}

void TKeyboardHookLink::MacroDialogActivated()
{
    SetMacroDialogDepth(fMacroDialogDepth + 1);
    PostToHook(WM_BLOCKKEYBORD, 0);
}

void TKeyboardHookLink::MacroDialogHidden()
{
    PostToHook(WM_BLOCKKEYBORD, 1);
    ActivateTargetWindow(fPipeline.WndBeforePopup(), 70, false, fPipeline.ForceFocus(), false);
    SetMacroDialogDepth(fMacroDialogDepth - 1);
}

void TKeyboardHookLink::answerHold(bool give)
{
    if (!fOpenHold || fHoldAnswered)
        return;
    fHoldAnswered = true;
    PostToHook(WM_HELDKEY, give ? 1 : 0, fOpenHold);
}

void TKeyboardHookLink::ReplayKey(quint8 vk, bool extended)
{
    // The hook still has the key: typed anew it would come behind keys pressed
    // after it, and with the modifiers of this moment. Given back once, it is
    // not given again by a second way out of the matcher.
    if (fOpenHold && (vk == VK_RETURN || vk == VK_TAB)) {
        answerHold(true);
        return;
    }
    SendKeys({vk}, true, extended, SyntheticInputMarker);
    SendKeys({vk}, false, extended, SyntheticInputMarker);
}

void TKeyboardHookLink::SetPopupGrab(bool on, bool giveCurrentKey)
{
    if (on == fPopupGrabWanted)
        return;
    fPopupGrabWanted = on;
    if (on) {
        // The key that opened the popup was taken by it; the hook answers for
        // keys held behind it before it grabs the keyboard.
        answerHold(false);
        fWithheldSeen = 0;
        // Keys pressed since the hotkey are the popup's first, ahead of any
        // withheld behind the answer.
        fEarlyUntilAnswer = fHotkeyHeld;
        // Numbered: the answer to an earlier popup's request, still on its way,
        // is no answer to this one.
        if (++fPopupGrabRequest == 0)
            ++fPopupGrabRequest;
        if (!PostToHook(WM_POPUPGRAB, 1, fPopupGrabRequest) && OnPopupGrabAnswered)
            OnPopupGrabAnswered(false);
        return;
    }
    fHotkeyHeld = false;
    fEarlyUntilAnswer = false;
    fEarlyKeys.clear();
    // The presses the popup used stay withheld; the rest go to the target.
    const qint64 kept = giveCurrentKey && fCurrentWithheld >= 0 ? fCurrentWithheld : fWithheldSeen;
    fPopupGrabHeld = false;
    // The key handed back is handled again when it returns from the target.
    if (giveCurrentKey)
        fCurrentWithheld = -1;
    PostToHook(WM_POPUPGRAB, 0, kept);
}

void TKeyboardHookLink::ReleaseHotkeyKeyboard()
{
    if (fPopupGrabWanted)
        return;
    fHotkeyHeld = false;
    fEarlyKeys.clear();
    // Without a hold the hook ignores it: sent before its notice has come, it
    // still comes before whatever the answer sends.
    PostToHook(WM_POPUPGRAB, 2, 0);
}

void TKeyboardHookLink::HandleHookEvent(const THookEvent& event)
{
    switch (event.Kind) {
    case THookEvent::Char:
        if (event.Character.isNull())
            return;
        // A running wait may be waiting for what the user types.
        vdkmacro::EventMonitor().DoCharTyped(event.Character);
        wmHookChar(event);
        break;
    case THookEvent::KeyDown:
    case THookEvent::KeyUp:
        if (event.Key == 0)
            return;
        if (event.Withheld) {
            if (fEarlyUntilAnswer || (!fPopupGrabWanted && fHotkeyHeld)) {
                fEarlyKeys << event;
                return;
            }
            // Withheld after the popup gave the keyboard back: the hook hands
            // it to the target, and it comes round again from there.
            if (!fPopupGrabWanted)
                return;
            fCurrentWithheld = fWithheldSeen++;
            if (event.Kind == THookEvent::KeyDown && OnPopupKey && OnPopupKey(event.Key, event.Character, ShiftKeys)) {
                fCurrentWithheld = -1;
                return;
            }
        }
        if (event.Kind == THookEvent::KeyUp && !event.Injected)
            vdkmacro::EventMonitor().DoInputChanged(event.Key);
        fPipeline.ProcKey(event.Key, false, event.Kind == THookEvent::KeyDown, event.Injected);
        fCurrentWithheld = -1;
        break;
    case THookEvent::PopupGrab: {
        if (event.Grabbed && event.Request == 0) {
            // Held since a hotkey's press. Its popup, if any, asks while the
            // hotkey is handled (queued before this); unasked, the keys go on.
            log(QStringLiteral("Keyboard held for a hotkey"), TLogger::Keys);
            fHotkeyHeld = true;
            if (fPopupGrabWanted)
                fEarlyUntilAnswer = true;
            else
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (fHotkeyHeld && !fPopupGrabWanted)
                            ReleaseHotkeyKeyboard();
                    },
                    Qt::QueuedConnection);
            return;
        }
        const bool answer = event.Request != 0 && event.Request == fPopupGrabRequest && fPopupGrabWanted;
        if (!event.Grabbed) {
            // Whatever was withheld went to the target.
            fHotkeyHeld = false;
            fEarlyKeys.clear();
        }
        if (event.Grabbed && !answer)
            return;
        fPopupGrabHeld = event.Grabbed;
        log(fPopupGrabHeld ? QStringLiteral("Popup keyboard grab taken") : QStringLiteral("Popup keyboard grab ended"),
            TLogger::Keys);
        if (OnPopupGrabChanged)
            OnPopupGrabChanged(fPopupGrabHeld);
        if (answer && OnPopupGrabAnswered)
            OnPopupGrabAnswered(fPopupGrabHeld);
        if (answer) {
            fHotkeyHeld = false;
            fEarlyUntilAnswer = false;
            // In order; a key that closes the popup leaves the rest to the hook.
            const QList<THookEvent> early = std::exchange(fEarlyKeys, {});
            for (const THookEvent& key : early)
                HandleHookEvent(key);
        }
        break;
    }
    case THookEvent::Grab:
        log(QStringLiteral("Block shortcut %1: %2")
                .arg(HotkeyToText(TExShortcut(event.Key)), event.Grabbed ? QStringLiteral("taken") : QStringLiteral("held by another program")),
            TLogger::Keys);
        HKEngine().SetRefused(TExShortcut(event.Key), !event.Grabbed);
        break;
    case THookEvent::CapsNotice:
        if (fDoIgnoreCaps)
            fHost.ShowBalloon(vdklang::Text(952), 5, 2000);
        break;
    case THookEvent::Mouse:
        wmHookMouse(event);
        break;
    case THookEvent::Failed:
        log(QStringLiteral("Unable to set keyboard hook: the hook stopped"), TLogger::General);
        HookThreadId = 0;
        fHost.HookFailed(QStringLiteral("the keyboard hook stopped (the X connection was lost)"));
        break;
    case THookEvent::Log:
        wmHookLog(event.LogCode, event.LogValue);
        break;
    case THookEvent::Noop:
        break;
    case THookEvent::Ping:
        log(QStringLiteral("Hook ping OK: Keyboard [%1] Mouse [%2]").arg(event.KeyCount).arg(event.MouseCount),
            TLogger::General);
        break;
    case THookEvent::Modifiers:
        wmHookModifiers(event);
        break;
    case THookEvent::BlockState:
        HookBlockState = event.Blocked ? 1 : 0;
        if (fBlockWait && HookBlockState == fBlockWaitState)
            fBlockWait->quit();
        break;
    case THookEvent::Ready:
        wmHookReady();
        break;
    }
}

void TKeyboardHookLink::wmHookChar(const THookEvent& event)
{
    // Whatever happens to the key below, the hook hears of it once: not given
    // back means the expansion took it.
    // A failure on the way gives it back: the user's key is never lost.
    const quint32 outer = fOpenHold;
    const bool outerAnswered = fHoldAnswered;
    const bool outerWithheld = fCharWithheld;
    fOpenHold = event.Withheld ? event.Hold : 0;
    fHoldAnswered = false;
    fCharWithheld = event.Withheld;
    const auto answer = qScopeGuard([this, outer, outerAnswered, outerWithheld] {
        answerHold(std::uncaught_exceptions() > 0);
        fOpenHold = outer;
        fHoldAnswered = outerAnswered;
        fCharWithheld = outerWithheld;
    });
    const QChar ch = event.Character;
    const quint8 vk = quint8(event.Key & 0xFF);
    const quint8 flags = event.Extended ? 1 : 0;
    const bool skipped = fHost.IsOwnWindowActive() || fHost.IsFileBusy() || fIsDisabled
        || fHost.IsMainWindowVisible() || !fPipeline.ProcKey(vk, true, true, false);
    // Typed characters stay out of the log; control characters say what happened.
    const QString skipLine = ch.unicode() < 32
        ? QStringLiteral("Chars processing skipped: %1").arg(ch.unicode())
        : QStringLiteral("Chars processing skipped");
    if (skipped) {
        if (event.Withheld)
            ReplayKey(ch == QLatin1Char('\r') ? VK_RETURN : VK_TAB, event.Extended);
        log(skipLine, TLogger::Keys);
        return;
    }
    const char16_t c = ch.unicode();
    if (c < 32 && c != 8 && c != 9 && c != 10 && c != 13) {
        log(skipLine, TLogger::Keys);
        return;
    }
    fPipeline.ProcChar(ch, vk, flags);
}

void TKeyboardHookLink::wmHookMouse(const THookEvent& event)
{
    if (IsClosing)
        return;
    if (fHost.IsPointerOverOwnWindow()) {
        fHost.OwnWindowClicked();
        return;
    }
    const qint32 note = event.Notification;
    // Waits for a mouse button know it by its key code: 1 left, 2 right, 4 middle.
    if (note == WM_LBUTTONUP || note == WM_RBUTTONUP || note == WM_MBUTTONUP)
        vdkmacro::EventMonitor().DoInputChanged(note == WM_LBUTTONUP ? 1 : note == WM_RBUTTONUP ? 2 : 4);
    if (note == WM_LBUTTONDOWN || note == WM_RBUTTONDOWN || note == WM_MBUTTONDOWN) {
        log(QStringLiteral("OnMouseHook -> Close popup"), TLogger::General);
        fPipeline.MouseDown(event.Button, note);
    }
}

void TKeyboardHookLink::wmHookLog(int code, qint64 value)
{
    QString text;
    switch (code) {
    case 0: text = QStringLiteral("Block shortcut: %1").arg(value); break;
    case 1:
    case 3: text = value ? QStringLiteral("Block enabled") : QStringLiteral("Block disabled"); break;
    case 2: text = QStringLiteral("Current shortcut, %1").arg(value); break;
    case 4:
        switch (value) {
        case WM_BLOCK: text = QStringLiteral("WM_BLOCK"); break;
        case WM_BLOCKKEYBORD: text = QStringLiteral("WM_BLOCKKEYBORD"); break;
        case WM_BLOCKKEY: text = QStringLiteral("WM_BLOCKKEY"); break;
        case WM_BLOCKENTER: text = QStringLiteral("WM_BLOCKENTER"); break;
        case WM_BLOCKMOD: text = QStringLiteral("WM_BLOCKMOD"); break;
        case WM_POPUPGRAB: text = QStringLiteral("WM_POPUPGRAB"); break;
        default: return;
        }
        break;
    case 5: text = QStringLiteral("Mouse blocked: %1").arg(value); break;
    case 6: text = QStringLiteral("Key Skipped -> Busy -> %1").arg(value); break;
    case 7: text = QStringLiteral("Sent WM_MOUSEHOOK -> WParam = %1").arg(value); break;
    case 8: text = QStringLiteral("Key with Info = %1").arg(value); break;
    case 9: text = QStringLiteral("Key Blocked %1 -> %2").arg(code).arg(value & 0xFFFF); break;
    case 10: text = QStringLiteral("FlushBuffer -> %1").arg(value); break;
    case 11: text = QStringLiteral("Hook Error: Virtual Key or Scan Code value is wrong!"); break;
    case 12: text = QStringLiteral("Win Down Blocked"); break;
    case 13: text = QStringLiteral("Win Up Blocked"); break;
    case 14: text = QStringLiteral("Win Resent"); break;
    case 15: text = QStringLiteral("Blocked Modifier: %1,%2").arg(value & 0xFFFF).arg((value >> 16) & 0xFFFF); break;
    case 16: text = QStringLiteral("Modifier restored: %1").arg(value); break;
    case 17: text = QStringLiteral("Held key %1 given without an answer").arg(value); break;
    case 18: text = QStringLiteral("The keys typed before the block were not all in after %1 ms").arg(value); break;
    case 19: text = QStringLiteral("The hold before an insertion's Backspaces was not seen after %1 ms").arg(value); break;
    case 20: text = QStringLiteral("A hotkey's keyboard was not claimed within %1 ms: its keys went to the window").arg(value); break;
    default: return;
    }
    log(text, TLogger::Keys, true);
    if (code != 9)
        return;
    // A modifier of the running part-execution hotkey was held back: let go of all
    // modifiers so that none stays logically down during the output.
    const quint16 hotkey = fPipeline.PartExecutionHotkey();
    const quint16 key = quint16(value & 0xFFFF);
    const bool ctrl = key == VK_CONTROL || key == VK_LCONTROL || key == VK_RCONTROL;
    const bool shift = key == VK_SHIFT || key == VK_LSHIFT || key == VK_RSHIFT;
    const bool alt = key == VK_MENU || key == VK_LMENU || key == VK_RMENU;
    const bool win = key == VK_LWIN || key == VK_RWIN;
    if ((ctrl && (hotkey & 0x400)) || (shift && (hotkey & 0x200)) || (alt && (hotkey & 0x800))
        || (win && (hotkey & 0x1000)))
        ReleaseModifierKeys();
}

void TKeyboardHookLink::wmHookModifiers(const THookEvent& event)
{
    const qint32 held = event.Held;
    quint8 keys = 0;
    if (held & hmShift) keys |= 0x02;
    if (held & hmCtrl) keys |= 0x08;
    if (held & hmAlt) keys |= 0x04;
    if (held & hmWin) keys |= 0x10;
    ShiftKeys = keys;
    QString name;
    bool down = false;
    switch (event.Key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: name = QStringLiteral("Shift"); down = keys & 0x02; break;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: name = QStringLiteral("CTRL"); down = keys & 0x08; break;
    case VK_MENU: case VK_LMENU: case VK_RMENU: name = QStringLiteral("ALT"); down = keys & 0x04; break;
    case VK_LWIN: case VK_RWIN: name = QStringLiteral("WIN"); down = keys & 0x10; break;
    default: return;
    }
    log(name + (down ? QStringLiteral(" Down") : QStringLiteral(" Up")), TLogger::Keys, true);
}

void TKeyboardHookLink::wmHookReady()
{
    log(QStringLiteral("Hook Ready"), TLogger::Keys);
    PostToHook(WM_HOOKIGNORECAPS, fDoIgnoreCaps ? 1 : 0);
    PostToHook(WM_BLOCKENTER, fBlockEnter ? 1 : 0);
    fPipeline.SetHotkeysEnabled(!fIsDisabled);
    fHost.HookReady();
}

} // namespace vdk
