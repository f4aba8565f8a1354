#include "hook/HookCore.h"

#include "core/VirtualKeys.h"

#include <chrono>
#include <utility>

namespace vdk {

namespace {

qint32 modifierBit(quint8 vk)
{
    switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return hmShift;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return hmCtrl;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return hmAlt;
    case VK_LWIN: case VK_RWIN: return hmWin;
    default: return 0;
    }
}

bool isEnterOrTab(const THookKeyEvent& ev)
{
    return (ev.vk == VK_RETURN && ev.text == QLatin1String("\r"))
        || (ev.vk == VK_TAB && ev.text == QLatin1String("\t"));
}

} // namespace

THookCore::THookCore(THookPost post)
    : fPost(std::move(post))
{
}

void THookCore::post(const THookEvent& event)
{
    if (fAfterOutputKey) {
        fAfterOutput << event;
        return;
    }
    if (fPost)
        fPost(event);
}

void THookCore::reportAfterOutput()
{
    // Out of the queue, the reports can no longer be taken back.
    fGap.clear();
    fGapTyped.clear();
    const QList<THookEvent> reports = std::exchange(fAfterOutput, {});
    for (const THookEvent& event : reports)
        post(event);
}

void THookCore::Log(int code, qint64 value)
{
    post(THookEvent::LogLine(code, value));
}

void THookCore::Ready()
{
    post(THookEvent{THookEvent::Ready});
}

void THookCore::Failed()
{
    post(THookEvent{THookEvent::Failed});
}

quint16 THookCore::currentCode(quint8 vk) const
{
    quint16 code = vk;
    if (fHeld & hmShift) code |= 0x200;
    if (fHeld & hmCtrl) code |= 0x400;
    if (fHeld & hmAlt) code |= 0x800;
    if (fHeld & hmWin) code |= 0x1000;
    return code;
}

bool THookCore::ThreadMessage(quint32 msg, quint64 wParam, qint64 lParam)
{
    auto grabsChanged = [this] {
        if (OnGrabsChanged)
            OnGrabsChanged();
    };
    switch (msg) {
    case WM_QUIT:
        // A held Enter or Tab is the user's: it goes out, and the keyboard thaws.
        GiveHeldKeys();
        // Nothing the popup held goes out as the program ends.
        if (fGiveBackPending)
            fReplayFrom = fWithheld.size();
        fHotkeyHold = false;
        releasePopupGrab(fWithheld.size());
        finishGiveBack();
        reportAfterOutput();
        if (fBlocked) {
            fBlocked = false;
            if (OnBlock)
                OnBlock(false);
        }
        return false;
    case WM_BLOCK:
        Log(4, WM_BLOCK);
        fCatching = wParam != 0;
        Log(1, fCatching);
        grabsChanged();
        break;
    case WM_BLOCKKEYBORD:
        Log(4, WM_BLOCKKEYBORD);
        // Keys the X side reports while it holds the keyboards back reached
        // the target before that: they are typed text, reported before the
        // acknowledgement.
        if (wParam != 0 && OnBlock)
            OnBlock(true);
        if (wParam != 0 && !fBlocked) {
            fLate.clear();
            fLateOpen = true;
            fGapOpen = false;
            fGap.clear();
            fGapTyped.clear();
        }
        fBlocked = wParam != 0;
        // Keys that came after our output go before those the block held
        // back, which the release gives to the target only now.
        if (!fBlocked)
            reportAfterOutput();
        if (wParam == 0 && OnBlock)
            OnBlock(false);
        post(THookEvent::BlockChanged(fBlocked));
        break;
    case WM_HOOKEXPANSION:
        fExpansionOff = wParam != 0;
        grabsChanged();
        break;
    case WM_BLOCKKEY: {
        Log(4, WM_BLOCKKEY);
        const quint16 code = quint16(wParam);
        if (wParam == 0 || wParam > 0xFFFF)
            break;
        if (lParam)
            fRegistered.insert(code);
        else
            fRegistered.remove(code);
        if (lParam == 2)
            fKeepKeyboard.insert(code);
        else
            fKeepKeyboard.remove(code);
        Log(0, qint64(code));
        if (fCatching)
            grabsChanged();
        break;
    }
    case WM_HOOKIGNORECAPS:
        fIgnoreCaps = wParam != 0;
        grabsChanged();
        break;
    case WM_BLOCKENTER:
        Log(4, WM_BLOCKENTER);
        fBlockEnter = wParam != 0;
        grabsChanged();
        break;
    case WM_HELDKEY:
        for (THold& hold : fHolds) {
            if (hold.number != 0 && hold.number == quint32(lParam) && hold.decision < 0) {
                hold.decision = wParam ? 1 : 0;
                break;
            }
        }
        endHolds();
        break;
    case WM_HOOKPING:
        post(THookEvent::PingReply(fKeyCount, fMouseCount));
        break;
    case WM_POPUPGRAB:
        Log(4, WM_POPUPGRAB);
        if (wParam == 2) {
            // The hotkey's press brought no popup: what was typed since is the
            // target's, in order.
            if (fHotkeyHold) {
                fHotkeyHold = false;
                releasePopupGrab(0);
            }
        } else if (wParam && fHotkeyHold) {
            // The popup of the hotkey holding the keyboard: the grab is its own
            // now, and the keys pressed since the hotkey count as its first.
            fHotkeyHold = false;
            post(THookEvent::PopupGrabChanged(true, quint32(lParam)));
        } else if (wParam) {
            // A new popup while keys are still owed to the target: they go now,
            // before the new grab counts its keys from the start.
            finishGiveBack();
            fWithheld.clear();
            // Taking the whole keyboard would swallow a key still held back; the
            // program has answered for the one that opened the popup.
            GiveHeldKeys();
            if (!fPopupGrab)
                fPopupGrab = OnPopupGrab ? OnPopupGrab(true) : true;
            post(THookEvent::PopupGrabChanged(fPopupGrab, quint32(lParam)));
        } else if (!fPopupGrab) {
            // A grab the X side could not take must not be taken later, when
            // no popup is left to give it back.
            if (OnPopupGrab)
                OnPopupGrab(false);
            post(THookEvent::PopupGrabChanged(false));
        } else {
            fHotkeyHold = false;
            releasePopupGrab(qMax<qint64>(0, lParam));
        }
        break;
    default:
        break;
    }
    return true;
}

qint64 THookCore::now() const
{
    if (Now)
        return Now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void THookCore::releasePopupGrab(qsizetype replayFrom)
{
    if (!fPopupGrab || fGiveBackPending)
        return;
    fReplayFrom = qMin(replayFrom, fWithheld.size());
    fGiveBackPending = true;
    fGiveBackDeadline = now() + GiveBackPatienceMs;
    // Under a block the grab must end at once: the insertion's output goes to
    // the target, not to the grab, and the keys it hands on are counted and
    // typed again after the phrase.
    if (!replayKeyHeld() || fBlocked)
        finishGiveBack();
}

bool THookCore::replayKeyHeld() const
{
    for (qsizetype i = fReplayFrom; i < fWithheld.size(); ++i)
        if (fKeysDown.contains(fWithheld.at(i)))
            return true;
    return false;
}

void THookCore::finishGiveBack()
{
    if (!fGiveBackPending)
        return;
    fGiveBackPending = false;
    fPopupGrab = false;
    if (OnPopupGrab)
        OnPopupGrab(false);
    const QList<quint32> replay = fWithheld.mid(qMin(fReplayFrom, fWithheld.size()));
    fWithheld.clear();
    if (!replay.isEmpty() && OnReplay)
        OnReplay(replay);
    // After the given-back keys: the program learns of the end once they are out.
    post(THookEvent::PopupGrabChanged(false));
}

void THookCore::holdForHotkey()
{
    // Keys owed to the target from an earlier popup go first.
    finishGiveBack();
    fWithheld.clear();
    GiveHeldKeys();
    fPopupGrab = OnHotkeyGrab ? OnHotkeyGrab() : OnPopupGrab ? OnPopupGrab(true) : true;
    fHotkeyHold = fPopupGrab;
    fHotkeyHoldDeadline = now() + HotkeyHoldPatienceMs;
}

void THookCore::Tick()
{
    if (fHotkeyHold && now() >= fHotkeyHoldDeadline) {
        // The program never claimed the keyboard: it must not stay taken.
        Log(20, HotkeyHoldPatienceMs);
        fHotkeyHold = false;
        releasePopupGrab(0);
    }
    if (fGiveBackPending && now() >= fGiveBackDeadline)
        finishGiveBack();
    if (!fHolds.isEmpty() && fHolds.first().decision < 0 && now() >= fHolds.first().deadline) {
        Log(17, fHolds.first().number);
        fHolds.first().decision = 1;
        endHolds();
    }
}

void THookCore::GiveHeldKeys()
{
    for (THold& hold : fHolds)
        if (hold.decision < 0)
            hold.decision = 1;
    endHolds();
}

void THookCore::endHolds()
{
    // Strictly in order: the server thaws one frozen press at a time, and the
    // next held key is frozen only once the one before it has gone.
    while (!fHolds.isEmpty() && fHolds.first().decision >= 0) {
        const THold hold = fHolds.takeFirst();
        if (hold.frozen && OnHoldEnd)
            OnHoldEnd(hold.decision == 1);
        // The next one waits from now: its key could not be looked at before.
        if (!fHolds.isEmpty())
            fHolds.first().deadline = qMax(fHolds.first().deadline, now() + HoldPatienceMs);
    }
}

void THookCore::OutputHold(bool held)
{
    // Nothing of another client reaches the server while the hold lasts, and
    // what comes after it comes after the insertion's Backspaces.
    if (held)
        fLateOpen = false;
    fOutputHeld = held;
    fGapOpen = !held && fBlocked;
}

QList<THookLateKey> THookCore::TakeLateKeys()
{
    QList<THookLateKey> keys = std::exchange(fLate, {});
    keys += std::exchange(fGap, {});
    // From the back: the positions before stay as they are.
    const QList<qsizetype> typed = std::exchange(fGapTyped, {});
    for (auto it = typed.crbegin(); it != typed.crend(); ++it)
        fAfterOutput.removeAt(*it);
    return keys;
}

void THookCore::BlockEndedExternally()
{
    if (!fBlocked)
        return;
    fBlocked = false;
    reportAfterOutput();
    post(THookEvent::BlockChanged(false));
}

QList<THookGrab> THookCore::WantedGrabs() const
{
    QList<THookGrab> grabs;
    if (fCatching)
        for (quint16 code : fRegistered)
            grabs << THookGrab{code};
    if (fBlockEnter && !fExpansionOff) {
        for (quint16 vk : {quint16(VK_RETURN), quint16(VK_TAB)}) {
            for (quint16 code : {vk, quint16(vk | 0x200)}) {
                // A key caught for the program (a popup's execute key) is
                // withheld by that grab; held back as well, its press would
                // freeze the keyboard and then go on to the window after all.
                if (!(fCatching && fRegistered.contains(code)))
                    grabs << THookGrab{code, true};
            }
        }
    }
    if (fIgnoreCaps)
        grabs << THookGrab{quint16(VK_CAPITAL | AnyModifiers)};
    return grabs;
}

void THookCore::GrabsTaken(const QSet<quint16>& refused)
{
    for (quint16 code : refused)
        if (!fRefused.contains(code) && fRegistered.contains(code))
            post(THookEvent::GrabState(code, false));
    for (quint16 code : std::as_const(fRefused))
        if (!refused.contains(code) && fRegistered.contains(code))
            post(THookEvent::GrabState(code, true));
    fRefused = refused;
}

void THookCore::updateModifiers(const THookKeyEvent& ev)
{
    const qint32 bit = modifierBit(ev.vk);
    if (!bit)
        return;
    if (ev.down) {
        fModifierKeysDown.insert(ev.keycode);
        fModifierVk.insert(ev.keycode, ev.vk);
    } else {
        fModifierKeysDown.remove(ev.keycode);
    }
    qint32 held = 0;
    for (quint32 kc : std::as_const(fModifierKeysDown))
        held |= modifierBit(fModifierVk.value(kc));
    if (held != fHeld) {
        fHeld = held;
        // Before the key itself: the program builds hotkey codes from this set.
        post(THookEvent::ModifiersChanged(ev.vk, fHeld));
    }
}

void THookCore::Key(const THookKeyEvent& ev)
{
    const qsizetype holds = fHolds.size();
    // A key that only makes a character (a borrowed keycode, a symbol key of its
    // own) has no virtual key; Windows names such keys VK_PACKET.
    if (ev.vk != 0 || !ev.text.isEmpty()) {
        THookKeyEvent named = ev;
        if (named.vk == 0)
            named.vk = VK_PACKET;
        // Another program's key (a typing tool, a remote keyboard) is not held
        // back with the keyboards: once our output has held the server, such a
        // key reached the target behind that output, before the block's end.
        // It is typed text, and the program hears of it after the insertion
        // has counted its own, as of the keys the block held back. Esc cancels
        // the insertion, and must be heard at once.
        fAfterOutputKey = !ev.own && fBlocked && !fLateOpen && !fPopupGrab && named.vk != VK_ESCAPE;
        // Our own key lands behind the other programs' keys before it: those
        // can no longer be taken back from the end of the text. Within the
        // block's first stretch the insertion has not begun its output.
        if (ev.own && fBlocked && !fLateOpen) {
            fLate.clear();
            fGap.clear();
            fGapTyped.clear();
        }
        const qsizetype reportsFrom = fAfterOutput.size();
        keyNamed(named);
        if (fAfterOutputKey && fGapOpen && ev.down && !IsModifierVk(named.vk)) {
            fGap << THookLateKey{named.vk, named.text, fHeld};
            for (qsizetype i = reportsFrom; i < fAfterOutput.size(); ++i)
                if (fAfterOutput.at(i).Kind == THookEvent::Char)
                    fGapTyped << i;
        }
        fAfterOutputKey = false;
    }
    // Frozen but not held back for the program (held expansion, a shortcut, our
    // own key): it goes on in its turn, or the keyboard would stay frozen.
    if (ev.frozen && fHolds.size() == holds) {
        fHolds << THold{0, true, 1, 0};
        endHolds();
    }
}

void THookCore::keyNamed(const THookKeyEvent& ev)
{
    ++fKeyCount;
    updateModifiers(ev);
    if (!IsModifierVk(ev.vk)) {
        if (ev.down)
            fKeysDown.insert(ev.keycode);
        else
            fKeysDown.remove(ev.keycode);
    }
    if (ev.own) {
        // The program's own output: the mirror follows its cursor moves, but it is
        // never typed text, never caught and never withheld.
        post(THookEvent::KeyEvent(ev.down, ev.vk, true));
        return;
    }
    const bool injected = ev.synthetic;
    if (ev.vk == VK_CAPITAL && fIgnoreCaps) {
        post(THookEvent::KeyEvent(ev.down, ev.vk, injected));
        if (ev.down && !ev.repeat)
            post(THookEvent{THookEvent::CapsNotice});
        return;
    }
    if (fPopupGrab) {
        // The popup decides: it uses the key or hands it back by its index, so
        // that a key typed to close the popup still reaches the target, in order.
        // Modifiers are not withheld from anyone: the server keeps their state.
        THookEvent report = THookEvent::KeyEvent(ev.down, ev.vk, injected);
        if (IsModifierVk(ev.vk)) {
            post(report);
            return;
        }
        if (ev.down) {
            fWithheld << ev.keycode;
            report.Withheld = true;
            // A popup steered by these reports searches with what the key types.
            if (!ev.text.isEmpty())
                report.Character = ev.text.at(0);
        }
        post(report);
        if (fGiveBackPending) {
            // The user is still typing: a held key is no lost release.
            fGiveBackDeadline = now() + GiveBackPatienceMs;
            if (!replayKeyHeld())
                finishGiveBack();
        }
        return;
    }
    const quint16 code = currentCode(ev.vk);
    if (fCatching && fRegistered.contains(code) && !fRefused.contains(code) && !IsModifierVk(ev.vk)) {
        // Caught: withheld by its grab and reported as a key only, never as a
        // character, or the popup would act on it twice.
        if (ev.down)
            Log(9, ev.vk);
        const bool hold = ev.down && !ev.repeat && !fBlocked && fKeepKeyboard.contains(code);
        if (hold)
            holdForHotkey();
        post(THookEvent::KeyEvent(ev.down, ev.vk, injected));
        // After the hotkey itself: the program has heard of the key when it
        // learns that the keyboard is held for it.
        if (hold && fHotkeyHold)
            post(THookEvent::PopupGrabChanged(true, 0));
        return;
    }
    post(THookEvent::KeyEvent(ev.down, ev.vk, injected));
    if (ev.down && lateKeysOpen() && !IsModifierVk(ev.vk))
        fLate << THookLateKey{ev.vk, ev.text, fHeld};
    if (!ev.down || fExpansionOff || (fBlocked && !fAfterOutputKey))
        return;
    if (isEnterOrTab(ev) && (fHeld & (hmCtrl | hmAlt | hmWin))) {
        // A shortcut, never grabbed: the focused window has it already, so it
        // must not count as a withheld key the program would type back. Ctrl+Enter
        // still ends the word, with the line feed Windows gives it.
        if (ev.vk == VK_RETURN && (fHeld & (hmCtrl | hmAlt | hmWin)) == hmCtrl)
            post(THookEvent::Typed(QChar(u'\n'), ev.vk, ev.extended));
        return;
    }
    if (fBlockEnter && isEnterOrTab(ev)) {
        // Withheld by its grab; the program types it back or after the phrase.
        THookEvent typed = THookEvent::Typed(ev.text.at(0), ev.vk, ev.extended);
        if (fAfterOutputKey || (OnHoldEnd && !ev.frozen)) {
            // Our grab missed it (taken a moment after the key, or off for our
            // output and the block): the window has it, and the program must
            // count it there.
            post(typed);
            return;
        }
        typed.Withheld = true;
        if (OnHoldEnd) {
            // The server keeps the key until the program answers.
            if (++fLastHold == 0)
                ++fLastHold;
            typed.Hold = fLastHold;
            fHolds << THold{fLastHold, ev.frozen, -1, now() + HoldPatienceMs};
        }
        post(typed);
        return;
    }
    if (ev.text == QLatin1String("\r") || ev.text == QLatin1String("\t")) {
        // Ctrl+M and Ctrl+I spell Enter and Tab, but are shortcuts the window
        // already has (italic, for one): taken for the held-back keys they would
        // be typed a second time.
        return;
    }
    for (QChar c : ev.text)
        post(THookEvent::Typed(c, ev.vk, ev.extended));
}

void THookCore::Button(int button, bool down)
{
    ++fMouseCount;
    const qint32 note = button == 1 ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                      : button == 2 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                    : (down ? WM_MBUTTONDOWN : WM_MBUTTONUP);
    if (!down)
        Log(7, button);
    else if (lateKeysOpen())
        fLate << THookLateKey{quint16(button), {}, fHeld};
    else if (fBlocked && fGapOpen)
        fGap << THookLateKey{quint16(button), {}, fHeld};
    // Behind keys still to be reported, in their order.
    fAfterOutputKey = !fAfterOutput.isEmpty() && fBlocked;
    post(THookEvent::MouseEvent(button, note));
    fAfterOutputKey = false;
}

} // namespace vdk
